"""A reload while the platform stalls, in the real program: signed in, the
stand-in stopped (SIGSTOP) while the page's calls wait on it, the page
reloaded, then the stand-in resumed; ten rounds, the program alive after
each. The same once more after the daemon was killed and the page
reconnected. Calls of a page that is gone must come to nothing: their
answers, when the daemon gives them, go nowhere.

stalled_reload_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import os
import signal
import sys
import time
import unittest

from webdriver_support import (RoadPage, http, processes, program_log, signal_found, tail, wait_until,
                               wholly_stopped)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
ROUNDS = 10
# Past the stalled calls' deadlines (12 and 22 seconds), and longer than
# WebKit keeps an idle JavaScript context of its own: the late answers come
# while the platform still stalls, after the contexts they were asked in
# have been let go by WebKit.
STALL_SECONDS = 30

# Calls that wait on the platform, left running when the page goes.
START_CALLS = """
const [player] = arguments;
window.__stalled = [
  window.vantorNative.invoke('desktop_catalog', { cursor: null, shelf: null }),
  window.vantorNative.invoke('desktop_game_detail', { game: 'game_sample', playerId: player }),
  window.vantorNative.invoke('desktop_game_updates', { game: 'game_sample', cursor: null, playerId: player }),
  window.vantorNative.invoke('desktop_front_page', { playerId: player }),
];
return true;
"""


class StalledReload(RoadPage):
    program = PROGRAM
    standin_script = STANDIN
    sample_game = SAMPLE_GAME
    shots = "stalled-reload"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start_program()

    def tearDown(self):
        # Never leave the stand-in stopped for the next test or the clean-up.
        self.standin.send_signal(signal.SIGCONT)

    def program_pid(self):
        found = processes(os.path.basename(PROGRAM))
        return found[0] if found else None

    def alive(self, pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def answered(self, command, args, seconds=30):
        """The command's answer through the page's bridge ({"ok"} or {"error"}), or None when none came."""
        return http("POST", self.session + "/execute/async", {"script": (
            "const [command, args, done] = arguments;"
            "window.vantorNative.invoke(command, args).then("
            "  (value) => done({ ok: value === undefined ? null : true }), (error) => done({ error: String(error) }));"),
            "args": [command, args]}, timeout=seconds + 10).get("value")

    def describe_calls(self):
        """What reached the stand-in last, and both logs: which call failed, and where."""
        logs = f"\ndaemon log: {tail(self.daemon_log(), 25)}\nprogram log: {tail(program_log(), 15)}"
        if ended := self.standin_ended():
            return ended + logs
        now = time.monotonic()
        seen = [f"{e['method']} {e['path']} {now - e['time']:.1f}s ago"
                f"{' done' if e['completed'] else ''}{' dropped' if e['disconnected'] else ''}"
                for e in http("GET", self.control + "/log")]
        return f"\nrequests: {seen[-12:]}" + logs

    def ensure_signed_in(self):
        if not self.script("return !!document.querySelector('.avatar-button')"):
            self.sign_in("player@vantor.test", "local-player-password")
        self.player_id = "usr_local_player"  # the stand-in's test account

    def rounds(self):
        pid = self.program_pid()
        self.assertIsNotNone(pid, "the program runs")
        for round_ in range(1, ROUNDS + 1):
            self.assertTrue(self.eventually("return !!window.vantorNative", seconds=60), f"round {round_}: a bridge")
            self.standin.send_signal(signal.SIGSTOP)
            try:
                self.assertTrue(wait_until(lambda: wholly_stopped(self.standin.pid), 10, 0.005),
                                f"round {round_}: the stand-in stops")
                self.assertTrue(self.script(START_CALLS, self.player_id))
                time.sleep(2)
                # As the page's own "Reload" after "Something went wrong" does.
                self.script("setTimeout(() => window.location.reload(), 0); return true;")
                self.assertTrue(wait_until(lambda: self.script("return !window.__stalled && !!window.vantorNative"),
                                           30), f"round {round_}: the page reloaded")
                time.sleep(STALL_SECONDS)
            finally:
                self.standin.send_signal(signal.SIGCONT)
            # The stalled answers come now, to a page that is gone.
            time.sleep(3)
            self.assertTrue(self.alive(pid), f"round {round_}: the program died\n{tail(program_log(), 30)}")
            answer = self.answered("desktop_catalog", {"cursor": None, "shelf": None})
            self.assertEqual(answer, {"ok": True}, f"round {round_}: the new page is served{self.describe_calls()}")
            self.assertTrue(self.alive(pid), f"round {round_}: the program died\n{tail(program_log(), 30)}")

    def test_1_reload_while_the_platform_stalls(self):
        self.ensure_signed_in()
        self.rounds()

    def test_2_the_same_after_the_daemon_was_killed_and_reconnected(self):
        self.ensure_signed_in()
        daemons = processes("vantor-desktop-daemon")
        self.assertEqual(len(daemons), 1, "one daemon runs")
        self.assertTrue(signal_found(daemons[0]), "the daemon ran")
        self.assertTrue(self.eventually(
            "return document.body.innerText.includes('Vantor Games is disconnected')", seconds=30),
            "the page tells of the lost daemon: " + self.describe())
        # The page's "Reconnect" starts a new daemon, which restores the session.
        self.click(".notice button", "Reconnect")
        fresh = lambda: [pid for pid in processes("vantor-desktop-daemon") if pid not in daemons]
        self.assertTrue(wait_until(fresh, 30),
                        f"a new daemon runs: {processes('vantor-desktop-daemon')}, was {daemons}" + self.describe())
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=60),
                        "signed in again: " + self.describe())
        self.rounds()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
