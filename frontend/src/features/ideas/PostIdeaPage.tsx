// "Post an idea": the draft kept for the session, images uploaded as they
// are chosen, categories, and the post itself.

import { useEffect, useRef, useState } from "preact/hooks";
import { X } from "lucide-preact";
import type { PlayerReply } from "../../native/types";
import { Button, PageTitle, StateFrame } from "../../ui/primitives";
import { ReconnectButton } from "../../ui/disconnected";
import { codePoints } from "../game-page/comments";
import { failureCode } from "../game-page/types";
import {
  bodyLimit,
  bodyValid,
  categoryLimit,
  chooseImages,
  dataUrlPayload,
  ideaCategories,
  ideaProblemText,
  imageLimit,
  imageLimitMessage,
  imageTypes,
  PostKey,
  readDraft,
  removeDraft,
  titleLimit,
  titleValid,
  writeDraft,
  type PostDraft,
} from "./ideas-model";
import "./ideas.css";

export interface PostIdeaClient {
  ideaBoard(playerId: string, action: Record<string, unknown>): Promise<PlayerReply>;
}

export interface UploadImage {
  key: string;
  preview: string;
  state: "uploading" | "ready" | "failed";
  imageId?: string;
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("unreadable"));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(file);
  });
}

export function PostIdeaPage({
  client,
  player,
  connected = true,
  onPosted,
  onCancel,
  onSignIn,
}: {
  client: PostIdeaClient;
  player: string | null;
  /** False while the helper is away: the draft stays, nothing is sent. */
  connected?: boolean;
  onPosted: (ideaId: string) => void;
  onCancel: () => void;
  onSignIn: (title: string) => void;
}) {
  const [draft, setDraft] = useState<PostDraft>(readDraft);
  const [images, setImages] = useState<UploadImage[]>([]);
  const [imagesUnavailable, setImagesUnavailable] = useState(false);
  const [message, setMessage] = useState("");
  const [posting, setPosting] = useState(false);
  const postKey = useRef(new PostKey());
  const fileInput = useRef<HTMLInputElement>(null);
  const live = useRef(true);
  // Files still being read count against the room, so a second choice cannot overfill it.
  const reading = useRef(0);
  const imagesNow = useRef(images);
  imagesNow.current = images;
  useEffect(() => () => void (live.current = false), []);
  useEffect(() => {
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
  }, []);

  if (player === null) {
    return (
      <section class="page idea-post" data-page="idea-post">
        <nav class="breadcrumb" aria-label="Breadcrumb">
          <button type="button" class="text-link" onClick={onCancel}>
            Idea Board
          </button>
        </nav>
        <h1>Post an idea</h1>
        <StateFrame
          title="Sign in to post an idea"
          body="Ideas are posted from your Vantor account. You can read and browse the board without one."
        >
          <Button tone="primary" onClick={() => onSignIn("Sign in to post an idea")}>
            Sign in
          </Button>
          <Button onClick={onCancel}>Back to ideas</Button>
        </StateFrame>
      </section>
    );
  }

  const change = (next: Partial<PostDraft>) => {
    const merged = { ...draft, ...next };
    setDraft(merged);
    writeDraft(merged);
  };
  const update = (key: string, change: Partial<UploadImage> | null) => {
    if (!live.current) return;
    setImages((now) =>
      change === null
        ? now.filter((image) => image.key !== key)
        : now.map((image) => (image.key === key ? { ...image, ...change } : image)),
    );
  };

  const addImages = (files: File[]) => {
    setMessage("");
    const { taken, refused } = chooseImages(files, imagesNow.current.length + reading.current);
    if (refused) setMessage(imageLimitMessage);
    for (const file of taken) {
      const key = crypto.randomUUID();
      reading.current += 1;
      void readAsDataUrl(file).then(
        (preview) => {
          reading.current -= 1;
          if (!live.current) return;
          setImages((now) => [...now, { key, preview, state: "uploading" }]);
          return client
            .ideaBoard(player, { kind: "image", contentType: file.type, data: dataUrlPayload(preview) })
            .then((reply) => {
              const answer = reply as { kind?: unknown; imageId?: unknown };
              if (answer.kind !== "image" || typeof answer.imageId !== "string") throw "invalid_response";
              update(key, { state: "ready", imageId: answer.imageId });
            })
            .catch((failure: unknown) => {
              if (failureCode(failure) === "images_unavailable") {
                if (!live.current) return;
                setImagesUnavailable(true);
                update(key, null);
                setMessage(ideaProblemText("images_unavailable", ""));
              } else {
                update(key, { state: "failed" });
              }
            });
        },
        () => {
          reading.current -= 1;
          if (live.current) setMessage("That image couldn’t be read. Try another.");
        },
      );
    }
  };

  const uploading = images.some((image) => image.state === "uploading");
  const possible = titleValid(draft.title) && bodyValid(draft.body) && !uploading;
  const post = (event: Event) => {
    event.preventDefault();
    if (!possible || posting || !connected) return;
    const key = postKey.current.take();
    setPosting(true);
    setMessage("");
    client
      .ideaBoard(player, {
        kind: "post",
        title: draft.title.trim(),
        body: draft.body.trim(),
        tags: draft.tags,
        imageIds: images.flatMap((image) => (image.state === "ready" && image.imageId ? [image.imageId] : [])),
        key,
      })
      .then((reply) => {
        const answer = reply as { kind?: unknown; ideaId?: unknown };
        if (answer.kind !== "posted" || typeof answer.ideaId !== "string") throw "invalid_response";
        postKey.current.posted();
        removeDraft();
        if (live.current) onPosted(answer.ideaId);
      })
      .catch((failure: unknown) => {
        const code = failureCode(failure);
        postKey.current.failed(code);
        if (!live.current) return;
        if (code === "sign_in_required") onSignIn("Sign in to post an idea");
        setMessage(ideaProblemText(code, "Your idea didn’t post. Try again."));
      })
      .finally(() => live.current && setPosting(false));
  };

  let postLabel = "Post idea";
  if (posting) postLabel = "Posting…";
  else if (uploading) postLabel = "Uploading images…";
  return (
    <section class="page idea-post" data-page="idea-post">
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onCancel}>
          Idea Board
        </button>
      </nav>
      <PageTitle
        title="Post an idea"
        lead="Describe a game you wish existed. Players like the ideas they want most, and creators can claim one and make it."
      />
      <form class="onboarding-form idea-post-form" onSubmit={post}>
        <label>
          <span>
            Title{" "}
            <span class="subtle">
              {codePoints(draft.title)}/{titleLimit}
            </span>
          </span>
          <input
            type="text"
            required
            dir="auto"
            autoComplete="off"
            maxLength={titleLimit}
            placeholder="A cozy co-op lighthouse game"
            value={draft.title}
            onInput={(event) => change({ title: event.currentTarget.value })}
          />
        </label>
        <label>
          <span>
            Describe the game you wish existed{" "}
            <span class="subtle">
              {codePoints(draft.body)}/{bodyLimit}
            </span>
          </span>
          <textarea
            rows={8}
            maxLength={bodyLimit}
            placeholder="Brain dump it. What do you do, what makes it fun, who would you play it with?"
            value={draft.body}
            onInput={(event) => change({ body: event.currentTarget.value })}
          />
        </label>
        {!imagesUnavailable && (
          <fieldset class="idea-images-field">
            <legend>
              Images <span class="subtle">(optional, up to {imageLimit})</span>
            </legend>
            <ul class="idea-thumbs">
              {images.map((image) => (
                <li key={image.key} data-state={image.state}>
                  <img src={image.preview} alt="" />
                  <button
                    type="button"
                    class="icon-button"
                    aria-label="Remove image"
                    onClick={() => update(image.key, null)}
                  >
                    <X size={14} aria-hidden="true" />
                  </button>
                </li>
              ))}
            </ul>
            {images.length < imageLimit && (
              <Button disabled={!connected} onClick={() => fileInput.current?.click()}>
                {images.length > 0 ? "Add" : "Add images"}
              </Button>
            )}
            <input
              ref={fileInput}
              type="file"
              hidden
              multiple
              aria-label="Images"
              accept={imageTypes.join(",")}
              onChange={(event) => {
                const input = event.currentTarget;
                addImages([...(input.files ?? [])]);
                input.value = "";
              }}
            />
          </fieldset>
        )}
        <fieldset class="idea-categories">
          <legend>
            Categories <span class="subtle">(optional)</span>
          </legend>
          <div class="row">
            {ideaCategories.map((category) => {
              const chosen = draft.tags.includes(category);
              return (
                <button
                  key={category}
                  type="button"
                  class="chip"
                  aria-pressed={chosen}
                  disabled={!chosen && draft.tags.length >= categoryLimit}
                  onClick={() =>
                    change({
                      tags: chosen ? draft.tags.filter((tag) => tag !== category) : [...draft.tags, category],
                    })
                  }
                >
                  {category}
                </button>
              );
            })}
          </div>
        </fieldset>
        <p role="status" class="subtle">
          {connected ? message : "Your idea is kept here. Reconnect to Vantor to post it."}
        </p>
        <div class="row">
          <Button onClick={onCancel}>Cancel</Button>
          {!connected && <ReconnectButton />}
          <Button type="submit" tone="primary" busy={posting || uploading} disabled={!possible || !connected}>
            {postLabel}
          </Button>
        </div>
      </form>
    </section>
  );
}
