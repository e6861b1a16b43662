"""The friends, messages and inbox pages and the friends and privacy section
in the real desktop program, against the platform stand-in's social model:
a friend request sent by username and accepted by the other player, a
direct message sent and another one's read mark, inbox notices opened and
dismissed, a player blocked from the player panel and unblocked from the
account page, a party invitation's toast joined, party chat both ways, and
the game the leader picked joined from the party page. The other player's side is the stand-in's control port,
which changes the signed-in player's model as that player's answers would.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh).
The steps run in order on one program; pictures of each page, light and
dark, go to VANTOR_TEST_OUTPUT.

social_pages_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import sys
import time
import unittest

from webdriver_support import RoadPage, http, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
ME = "usr_local_player"

SAM = {"playerId": "usr_sam", "displayName": "Sam Reyes", "handle": "sam_reyes"}
KIT = {"playerId": "usr_kit", "displayName": "Kit Moreau", "handle": "kit_m"}
KIT_SAYS = {"id": "dm-kit-1", "sequence": 1, "senderId": "usr_kit", "text": "Rally tonight?",
            "createdAt": "2026-03-01T10:00:00Z"}


class SocialPagesRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "social"

    # --- helpers ----------------------------------------------------------------

    def state(self):
        """The signed-in player's model at the stand-in, as its answers have left it."""
        return http("GET", f"{self.control}/social/state?playerId={ME}")

    def until_state(self, test, what, seconds=60):
        found = wait_until(lambda: test(self.state()), seconds)
        self.assertTrue(found, f"{what}: {self.state()}{self.describe()}")

    def labelled(self, label):
        return f"[aria-label={label!r}]".replace("'", '"')

    # --- the steps --------------------------------------------------------------

    def test_01_signs_in_with_a_friend_and_notices(self):
        http("POST", self.control + "/social/model", {
            "playerId": ME,
            "players": {p["playerId"]: {"displayName": p["displayName"], "handle": p["handle"]} for p in (SAM, KIT)},
            "friends": [dict(KIT, presence={"state": "online"})],
            "conversations": [{**KIT, "lastMessage": KIT_SAYS, "unread": 1}],
            "threads": {"usr_kit": [KIT_SAYS]},
            "messagesUnread": 1,
            "inboxUnread": 2,
            "notifications": [
                {"id": "n1", "createdAt": "2026-03-01T10:00:00Z", "kind": "friend_request",
                 "destination": {"playerId": "usr_kit", "kind": "player"}},
                {"id": "n2", "createdAt": "2026-03-01T09:00:00Z", "kind": "friend_request",
                 "destination": {"playerId": "usr_sam", "kind": "player"}},
            ],
        })
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.sign_in(EMAIL, PASSWORD)
        self.assertTrue(self.eventually("return !!document.querySelector('.inbox-button')", seconds=90),
                        "the header shows the inbox once the social features are there" + self.describe())

    def test_02_a_friend_request_sent_by_username_is_accepted(self):
        self.open_link("vantor-desktop://friends", "[data-page=friends] .page-title .button")
        self.click("[data-page=friends] .page-title .button", "Add friend")
        self.set_value("dialog.add-friend input[aria-label=Username]", "  sam_reyes ")
        self.click("dialog.add-friend button[type=submit]", "Find")
        self.click("dialog.add-friend .found-player button", "Send friend request")
        self.until_state(lambda s: any(p.get("playerId") == "usr_sam" for p in s["outgoing"]),
                         "the request reached the platform")
        self.shot("add-friend", "dialog.add-friend")
        self.click("dialog.add-friend .social-dialog-header button")
        # Sam accepts on their side.
        http("POST", self.control + "/social/update", {
            "playerId": ME, "outgoing": [],
            "friends": [dict(KIT, presence={"state": "online"}), dict(SAM, presence={"state": "online"})]})
        shown = self.eventually("return document.querySelector('#friends-title')?.textContent === 'Friends · 2'",
                                seconds=120)
        self.assertTrue(shown, "the accepted request shows Sam among the friends" + self.describe())
        self.shot("friends", "[data-page=friends]")

    def test_03_a_direct_message_is_sent_and_another_one_is_marked_read(self):
        self.click(self.labelled("Message Sam Reyes"))
        self.assertTrue(self.eventually("return document.querySelector('.thread-header strong')?.textContent"
                                        " === 'Sam Reyes'"), self.describe())
        self.set_value("textarea[aria-label='Message Sam Reyes']", "  See you at eight  ")
        self.click("button[aria-label=Send]")
        self.until_state(lambda s: [m["text"] for m in s["threads"].get("usr_sam", [])] == ["See you at eight"],
                         "the message reached the platform once, trimmed")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('.chat-message.mine .chat-text')]"
                                        ".some((m) => m.textContent === 'See you at eight')"), self.describe())
        self.shot("messages", "[data-page=messages]")
        self.click(self.labelled("Conversation with Kit Moreau, 1 unread"))
        self.until_state(lambda s: s["reads"].get("usr_kit") == 1, "Kit's message was marked read")

    def test_04_inbox_notices_are_opened_and_dismissed(self):
        self.open_link("vantor-desktop://inbox", "[data-page=inbox] .notice-card")
        self.shot("inbox", "[data-page=inbox]")
        self.click("[data-page=inbox] .notice-card-main")
        self.until_state(lambda s: any(n["id"] == "n1" and n.get("readAt") for n in s["notifications"]),
                         "the opened notice was marked read")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=friends]')"),
                        "a friend request notice opens the friends page" + self.describe())
        self.open_link("vantor-desktop://inbox", "[data-page=inbox] .notice-card")
        for left in (1, 0):
            self.click("[data-page=inbox] .notice-card button[aria-label^='Dismiss: ']")
            # A card goes once its dismissal is answered.
            self.assertTrue(self.eventually("return document.querySelectorAll('[data-page=inbox] .notice-card')"
                                            ".length === arguments[0]", left), self.describe())
        self.until_state(lambda s: s["notifications"] == [], "both notices were dismissed")
        self.assertTrue(self.eventually("return document.querySelector('[data-page=inbox] .empty h2')?.textContent"
                                        " === 'You’re all caught up'"), self.describe())

    def test_05_a_player_is_blocked_and_unblocked(self):
        self.open_link("vantor-desktop://friends", self.labelled("Player options for Sam Reyes"))
        self.click(self.labelled("Player options for Sam Reyes"))
        self.click("dialog.player-panel .player-panel-actions button", "Block")
        self.shot("block", "dialog.player-panel")
        self.click("dialog.player-panel .player-panel-confirm .button.primary", "Block")
        self.until_state(lambda s: [p["playerId"] for p in s["blocks"]] == ["usr_sam"], "Sam was blocked")
        self.open_link("vantor-desktop://account", self.labelled("Unblock Sam Reyes"))
        self.shot("privacy", ".friends-privacy")
        self.click(self.labelled("Unblock Sam Reyes"))
        self.click("dialog.social-dialog .dialog-actions .button.primary", "Unblock")
        self.until_state(lambda s: s["blocks"] == [], "Sam was unblocked")
        self.assertTrue(self.eventually("return document.querySelector('.friends-privacy')?.textContent"
                                        ".includes('No blocked players.')", seconds=120), self.describe())

    def test_06_a_party_invitation_toast_is_joined_and_the_party_chats_both_ways(self):
        # Sam invites; the toast comes with the next refresh of the social home.
        http("POST", self.control + "/social/update", {"playerId": ME, "invitationsIncoming": [{
            "direction": "incoming", "invitation": {"id": "inv-sam-1", "version": 1},
            "party": {"id": "pty-sam", "leaderUserId": "usr_sam", "memberCount": 1, "memberLimit": 4},
            "inviter": SAM}]})
        join = self.labelled("Join Sam Reyes")
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", join, seconds=120),
                        "a new invitation shows its toast" + self.describe())
        self.shot("invite-toast", ".invite-toast")
        self.click(join)
        self.until_state(lambda s: (s["party"] or {}).get("id") == "pty-sam" and s["invitationsIncoming"] == [],
                         "the invitation was accepted")
        members = ("return [...document.querySelectorAll('[data-page=party] .social-row-main')]"
                   ".map((row) => row.getAttribute('aria-label'))")
        self.assertTrue(self.eventually(members + ".includes('Player options for Sam Reyes')", seconds=60),
                        "joining opens the party page with Sam in it" + self.describe())

        # Party chat: the player writes, then Sam answers.
        self.set_value("textarea[aria-label='Message your party']", "Ready when you are")
        self.click(".party-chat button[aria-label=Send]")
        posted = lambda s: [m["text"] for t in s.get("channelMessages", {}).values() for m in t]
        self.until_state(lambda s: posted(s) == ["Ready when you are"], "the party message reached the platform")
        state = self.state()
        conversation, thread = next(iter(state["channelMessages"].items()))
        thread.append({"id": f"cm-{conversation}-2", "conversationId": conversation, "sequence": 2,
                       "authorKind": "player", "playerId": "usr_sam", "text": "Go!",
                       "createdAt": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())})
        http("POST", self.control + "/social/update", {"playerId": ME, "channelMessages": state["channelMessages"]})
        # Without a live connection the chat asks every 15 seconds.
        said = ("return [...document.querySelectorAll('.party-chat .chat-message')]"
                ".map((m) => (m.classList.contains('mine') ? 'me: ' : 'other: ') + m.querySelector('.chat-text').textContent)"
                ".join('|')")
        self.assertTrue(self.eventually(said + " === 'me: Ready when you are|other: Go!'"), self.describe())
        self.shot("party", "[data-page=party]")

    def test_07_the_game_the_leader_picked_is_joined_from_the_party_page(self):
        party = self.state()["party"]
        party["activity"] = {"gameId": "game_sample", "gameTitle": self.title, "setByUserId": "usr_sam"}
        party["version"] += 1
        http("POST", self.control + "/social/update", {"playerId": ME, "party": party})
        join = self.labelled("Join " + self.title)
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", join, seconds=120),
                        "the leader's pick shows with its Join button" + self.describe())
        self.assertIn("Picked by your party leader", self.script("return document.querySelector('.play-together')"
                                                                ".textContent"))
        self.shot("play-together", ".play-together")
        self.click(join)
        # The game is not in the library yet: joining leads to it.
        self.assertEqual(self.eventually("return document.querySelector('.store-page h1')?.textContent ?? null"),
                         self.title, self.describe())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
