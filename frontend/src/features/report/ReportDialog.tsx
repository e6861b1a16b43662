// The one dialog through which a player reports a player, a message, a game,
// a comment, an idea or an assistant reply.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { connectionRequired, reconnectSentence } from "../../errors/away";
import { AwayNote, FailureNote } from "../../ui/disconnected";
import { Button, focusShown, GrowingTextarea } from "../../ui/primitives";
import { SocialDialog } from "../social/SocialDialog";
import { socialProblemSentence, useSocialAction, type SocialClient } from "../social/social";
import { reportAction, reportReasons, type ReportSubject } from "./reasons";

const alreadyReported = "You’ve already reported this. Vantor moderators will review it.";
const reported = "Thanks. Vantor moderators will review your report.";
const removed = "This is no longer available on Vantor, so it can’t be reported.";

export function reportFailureText(problem: string): string {
  if (problem === "not_found") return removed;
  if (problem === connectionRequired) return `${reconnectSentence("send your report")} What you wrote stays here.`;
  return `${socialProblemSentence(problem)} What you wrote stays here.`;
}

export function ReportDialog({
  client,
  playerId,
  subject,
  onClose,
}: {
  client: SocialClient;
  playerId: string;
  subject: ReportSubject;
  onClose: () => void;
}) {
  const { attempt, pending } = useSocialAction(client, playerId);
  const [reason, setReason] = useState<string | null>(null);
  const [details, setDetails] = useState("");
  const [done, setDone] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const sending = pending === "report";
  const form = useRef<HTMLFormElement>(null);
  // Opened, the dialog hands the keyboard to its first reason, not to its box, and shows it there.
  useLayoutEffect(() => focusShown(form.current?.querySelector<HTMLInputElement>("input[name=report-reason]")), []);

  const send = async () => {
    if (reason === null || sending) return;
    const outcome = await attempt("report", reportAction(subject, reason, details));
    if (outcome.ok) {
      const reply = outcome.reply as { kind?: string; alreadyOpen?: boolean } | null;
      setError(null);
      setDone(reply?.kind === "reported" && reply.alreadyOpen === true ? alreadyReported : reported);
    } else {
      setError(reportFailureText(outcome.problem));
    }
  };

  return (
    <SocialDialog title={`Report ${subject.label}`} onClose={onClose} busy={sending} className="report-dialog">
      {done !== null ? (
        <>
          <p role="status">{done}</p>
          <div class="dialog-actions">
            <Button tone="primary" onClick={onClose}>
              Done
            </Button>
          </div>
        </>
      ) : (
        <form
          ref={form}
          onSubmit={(event) => {
            event.preventDefault();
            void send();
          }}
        >
          <div class="report-body">
            {subject.excerpt && (
              <p class="report-excerpt" dir="auto">
                {subject.excerpt}
              </p>
            )}
            <fieldset class="report-reasons">
              <legend>What’s wrong?</legend>
              {reportReasons(subject.kind).map((entry) => (
                <label key={entry.value} class="report-reason">
                  <input
                    type="radio"
                    name="report-reason"
                    value={entry.value}
                    checked={reason === entry.value}
                    onChange={() => setReason(entry.value)}
                  />
                  <span>
                    <strong>{entry.title}</strong>
                    <small>{entry.guidance}</small>
                  </span>
                </label>
              ))}
            </fieldset>
            <label class="social-field">
              <span>Details (optional)</span>
              <GrowingTextarea
                rows={3}
                maxLength={4000}
                value={details}
                onInput={(event) => setDetails(event.currentTarget.value)}
              />
            </label>
            {error ? (
              <FailureNote role="alert" class="error-text" text={error} />
            ) : (
              <AwayNote purpose="send your report" />
            )}
          </div>
          <div class="dialog-actions">
            <Button disabled={sending} onClick={onClose}>
              Cancel
            </Button>
            <Button tone="primary" type="submit" busy={sending} disabled={reason === null}>
              {sending ? "Sending…" : "Send report"}
            </Button>
          </div>
        </form>
      )}
    </SocialDialog>
  );
}
