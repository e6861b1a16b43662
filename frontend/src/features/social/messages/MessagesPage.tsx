// The messages page: the conversations, a picker over the friends, and the
// open conversation.

import { MessageCircle, SquarePen } from "lucide-preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { SocialPlayer, SocialSnapshot } from "../../../native/types";
import { Button, EmptyState, PageTitle } from "../../../ui/primitives";
import type { PagesClient } from "../parts";
import { presenceText, relativeTime } from "../social";
import { Avatar, SocialDialog } from "../SocialDialog";
import { ConversationThread } from "./ConversationThread";
import "../invitations/invitations.css";
import "../pages.css";

export function MessagesPage({
  client,
  social,
  peer,
  onPeer,
  onOpenPlayer,
}: {
  client: PagesClient;
  social: SocialSnapshot;
  peer: string | null;
  onPeer(peer: string | null): void;
  onOpenPlayer(player: SocialPlayer): void;
}) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const lastShownPeer = useRef<string | null>(null);
  const blocked = peer !== null && social.blocked.some((entry) => entry.player.id === peer);
  const canShow =
    peer !== null &&
    !blocked &&
    (social.friends.some((entry) => entry.player.id === peer) ||
      social.conversations.some((entry) => entry.player.id === peer));

  useEffect(() => {
    if (canShow) {
      lastShownPeer.current = peer;
    } else if (peer !== null && (peer === lastShownPeer.current || blocked)) {
      lastShownPeer.current = null;
      onPeer(null);
    }
  }, [peer, canShow]);

  return (
    <section class="page social-page" data-page="messages">
      <PageTitle title="Messages" lead="Messages are only between friends.">
        <Button tone="primary" disabled={social.friends.length === 0} onClick={() => setPickerOpen(true)}>
          <SquarePen size={16} aria-hidden="true" /> New message
        </Button>
      </PageTitle>
      <div class="messages-layout">
        <nav class="conversation-list" aria-label="Conversations">
          {social.conversations.length === 0 ? (
            <p class="subtle">
              {social.friends.length > 0
                ? "Messages with your friends show up here."
                : "Messages are between friends. Add a friend to start a conversation."}
            </p>
          ) : (
            social.conversations.map((conversation) => {
              const active = conversation.player.id === peer;
              const mine = conversation.lastMessage.senderId === social.playerId;
              const label =
                `Conversation with ${conversation.player.displayName}` +
                (conversation.unread > 0 ? `, ${conversation.unread} unread` : "");
              return (
                <button
                  key={conversation.player.id}
                  type="button"
                  class={active ? "conversation active" : "conversation"}
                  aria-current={active ? "true" : undefined}
                  aria-label={label}
                  onClick={() => onPeer(conversation.player.id)}
                >
                  <Avatar player={conversation.player} />
                  <span class="conversation-text">
                    <strong>{conversation.player.displayName}</strong>
                    <small dir="auto">{(mine ? "You: " : "") + conversation.lastMessage.text}</small>
                  </span>
                  <span class="conversation-meta">
                    <small>{relativeTime(conversation.lastMessage.createdAt)}</small>
                    {conversation.unread > 0 && <span class="count">{conversation.unread}</span>}
                  </span>
                </button>
              );
            })
          )}
        </nav>
        {peer !== null ? (
          <ConversationThread key={peer} client={client} social={social} peerId={peer} onOpenPlayer={onOpenPlayer} />
        ) : (
          <EmptyState icon={<MessageCircle size={30} />} title="Message your friends">
            Choose a conversation, or start a new one with a friend.
          </EmptyState>
        )}
      </div>
      {pickerOpen && (
        <SocialDialog title="New message" onClose={() => setPickerOpen(false)}>
          <ul class="invite-list">
            {social.friends.map((friend) => (
              <li key={friend.player.id}>
                <button
                  type="button"
                  onClick={() => {
                    setPickerOpen(false);
                    onPeer(friend.player.id);
                  }}
                >
                  <Avatar player={friend.player} presence={friend.presence?.state ?? null} />
                  <span>
                    <strong>{friend.player.displayName}</strong>
                    {presenceText(friend) && <small>{presenceText(friend)}</small>}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </SocialDialog>
      )}
    </section>
  );
}
