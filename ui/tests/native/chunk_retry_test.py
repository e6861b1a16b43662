"""A part of the window whose code failed to load loads again, in the real
program under WebKitGTK's WebDriver, signed out: a lazy chunk's bytes are
broken (or it is not found) in the running program, the view shows its
failure frame, the chunk is put back, and each way to try again shows the
view: "Try again", closing and reopening the dialog, leaving the page and
coming back, a reload of the window; a style sheet that failed comes with
its view on "Try again"; so does a shared chunk that another chunk imports
(the Ideas page's report dialog), through a reload of the window in place,
also on leaving the page and coming back (the game page's play icon). A
shared chunk that the program does not serve at all (the report dialog's
again, in a program of its own) is its own damaged file: the frame says so, with the repair for
how the program was installed, and offers no "Try again".

WebKit keeps a failed module import for its address as long as the page
lives; the test build answers from VANTOR_TEST_ASSET_OVERLAY in place of
the embedded assets (a file replaces an asset's bytes, an empty one makes
it not found).

chunk_retry_test.py PROGRAM STANDIN SAMPLE_GAME FRONTEND_DIST
"""
import glob
import os
import signal
import shutil
import sys
import tempfile
import unittest

from webdriver_support import RoadPage, processes, signal_found, wait_until

PROGRAM, STANDIN, SAMPLE_GAME, DIST = sys.argv[1:5]
OVERLAY = tempfile.mkdtemp(prefix="vantor-overlay-")
os.environ["VANTOR_TEST_ASSET_OVERLAY"] = OVERLAY
BROKEN = b"export const broken = ;\n"
FAILED = "Something didn\u2019t load"
DAMAGED = "Vantor Games\u2019 files are damaged"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def asset(pattern, holding=None):
    """The one built asset whose name matches (and whose text holds `holding`), as "assets/<name>"."""
    found = [path for path in glob.glob(os.path.join(DIST, "assets", pattern))
             if holding is None or holding in read_text(path)]
    if len(found) != 1:
        raise AssertionError(f"one asset {pattern} holding {holding!r}, found {found}")
    return os.path.relpath(found[0], DIST)


class ChunkRetry(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "chunk-retry"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start_program()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(OVERLAY, ignore_errors=True)

    def tearDown(self):
        for entry in os.listdir(OVERLAY):
            shutil.rmtree(os.path.join(OVERLAY, entry), ignore_errors=True)

    def break_asset(self, name, content=BROKEN):
        path = os.path.join(OVERLAY, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)

    def put_back(self, name):
        os.remove(os.path.join(OVERLAY, name))

    def home(self):
        self.assertTrue(self.eventually("return !!document.querySelector('.app-header')"), self.describe())
        self.click(".app-header .logo, .app-header [aria-label='Vantor Games home']")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=home]')"), self.describe())

    def nav(self, label):
        self.click(".app-nav > button", label)

    def shows(self, selector, seconds=30):
        return self.eventually("return !!document.querySelector(arguments[0])", selector, seconds=seconds)

    def failure_frame(self):
        return self.shows(".content [role=alert]") and self.script(
            "return document.querySelector('.content [role=alert]').textContent.includes(arguments[0])", FAILED)

    def test_1_try_again_loads_a_page_whose_bytes_were_broken(self):
        self.home()
        chunk = asset("ModsRoute-*.js")
        self.break_asset(chunk)
        self.nav("Mods")
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        self.shot("failed-page", ".content")
        # Still broken, the next attempt fails too: a new frame comes.
        self.script("window.__frames = 0; new MutationObserver((records) => {"
                    "  for (const record of records) for (const node of record.addedNodes)"
                    "    if (node.nodeType === 1 && node.matches('[role=alert], :has([role=alert])')) window.__frames++;"
                    "}).observe(document.querySelector('.content'), { childList: true, subtree: true });")
        self.click(".content button", "Try again")
        self.assertTrue(self.eventually("return window.__frames > 0", seconds=30), "still broken: " + self.describe())
        self.put_back(chunk)
        self.click(".content button", "Try again")
        self.assertTrue(self.shows("[data-page=mods]"), "the mods page after the chunk came back: " + self.describe())
        self.shot("page-again", ".content")

    def test_2_reopening_a_dialog_whose_chunk_was_not_found(self):
        self.home()
        chunk = asset("SignInDialog-*.js")
        self.break_asset(chunk, b"")
        self.click(".header-actions button", "Sign in")
        self.assertTrue(self.shows("dialog[role=alertdialog][open]"), "the failure dialog: " + self.describe())
        self.assertIn(FAILED, self.script("return document.querySelector('dialog[role=alertdialog]').textContent"))
        self.click("dialog[role=alertdialog] button", "Close")
        self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')"), self.describe())
        self.put_back(chunk)
        self.click(".header-actions button", "Sign in")
        self.assertTrue(self.shows("dialog.sign-in-dialog[open] #sign-in-email"),
                        "the sign-in dialog after the chunk came back: " + self.describe())
        self.script("document.querySelector('dialog.sign-in-dialog [aria-label=Close]')?.click()")
        self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')"), self.describe())

    def test_3_a_style_sheet_that_failed_comes_with_its_view(self):
        self.home()
        sheet = asset("pages-*.css", holding=".private-tests")
        self.break_asset(sheet, b"")
        self.nav("Library")
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        self.put_back(sheet)
        self.click(".content button", "Try again")
        self.assertTrue(self.shows("[data-page=library]"), "the library after its sheet came back: " + self.describe())
        name = os.path.basename(sheet)
        self.assertTrue(self.eventually(
            "return [...document.styleSheets].some((s) => (s.href ?? '').includes(arguments[0]) && s.cssRules.length > 0)",
            name, seconds=10), f"{name} is applied")

    def test_4_leaving_the_page_and_coming_back(self):
        self.home()
        chunk = asset("ShopPages-*.js")
        self.break_asset(chunk)
        self.nav("Shop")
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        self.put_back(chunk)
        self.home()
        self.nav("Shop")
        self.assertTrue(self.shows("[data-page=shop]"), "the shop after the chunk came back: " + self.describe())

    def test_5_a_reload_of_the_window(self):
        self.home()
        chunk = asset("UpcomingPage-*.js")
        self.break_asset(chunk)
        self.nav("Upcoming")
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        self.put_back(chunk)
        self.script("setTimeout(() => window.location.reload(), 0); return true;")
        # The window comes back on its home.
        self.assertTrue(self.eventually("return !document.querySelector('.content [role=alert]')"
                                        " && !!document.querySelector('[data-page=home]')", seconds=60), self.describe())
        self.nav("Upcoming")
        self.assertTrue(self.shows("[data-page=upcoming]"), "upcoming after the reload: " + self.describe())


    def test_6_a_shared_chunk_that_another_imports(self):
        self.home()
        shared = asset("ReportDialog-*.js")
        self.assertIn(os.path.basename(shared), read_text(os.path.join(DIST, asset("IdeasRoute-*.js"))),
                      "the Ideas page's chunk imports it")
        self.break_asset(shared)
        self.nav("Ideas")
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        # Still broken: the view fails again, in the same document.
        self.script("window.__same = true; window.__frames = 0; new MutationObserver((records) => {"
                    "  for (const record of records) for (const node of record.addedNodes)"
                    "    if (node.nodeType === 1 && node.matches('[role=alert], :has([role=alert])')) window.__frames++;"
                    "}).observe(document.querySelector('.content'), { childList: true, subtree: true });")
        self.click(".content button", "Try again")
        self.assertTrue(self.eventually("return window.__frames > 0", seconds=30), "still broken: " + self.describe())
        self.assertTrue(self.script("return window.__same === true"), "no reload while it is broken")
        self.put_back(shared)
        self.click(".content button", "Try again")
        self.assertTrue(self.shows("[data-page=ideas]", seconds=60),
                        "the Ideas page after its shared chunk came back: " + self.describe())
        self.assertFalse(self.script("return !!document.querySelector('.content [role=alert]')"))
        self.shot("shared-chunk-again", ".content")

    def open_game(self):
        self.assertTrue(self.eventually(
            "const card = [...document.querySelectorAll('.catalog-card')].find((c) => c.textContent.includes(arguments[0]));"
            "if (!card) return false; (card.querySelector('a, button') ?? card).click(); return true;", self.title,
            seconds=30), "the sample game's card: " + self.describe())

    def test_7_a_shared_chunk_on_leaving_and_coming_back(self):
        self.home()
        shared = asset("play-*.js")
        self.assertIn(os.path.basename(shared), read_text(os.path.join(DIST, asset("GameStorePage-*.js"))),
                      "the game page's chunk imports it")
        self.break_asset(shared)
        self.open_game()
        self.assertTrue(self.failure_frame(), "the failure frame: " + self.describe())
        self.put_back(shared)
        self.home()
        self.open_game()
        self.assertTrue(self.shows(".store-page[data-page=game]", seconds=60),
                        "the game page after its shared chunk came back: " + self.describe())
        self.assertEqual(self.script("return document.querySelector('.store-page h1')?.textContent ?? null"),
                         self.title)

    def test_8_a_shared_chunk_that_is_not_found(self):
        # A program of its own: in this one the Ideas page's chunks loaded.
        for program in processes("vantor-desktop-ui"):
            signal_found(program, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui"), 30), "the program ends")
        type(self).end_session()
        type(self).start_program()
        self.home()
        shared = asset("ReportDialog-*.js")
        self.break_asset(shared, b"")
        self.nav("Ideas")
        self.assertTrue(self.shows(".content [role=alert]"), "the frame: " + self.describe())
        frame = "return document.querySelector('.content [role=alert]')"
        self.assertEqual(self.script(frame + ".querySelector('h2').textContent"), DAMAGED, self.describe())
        # This program runs from its build tree: built again, its files are whole.
        self.assertEqual(self.script(frame + ".querySelector('p').textContent"),
                         "This part of the window needs a file that is missing from the program. To repair them,"
                         " quit Vantor Games and build it again from its source folder: scripts/run.")
        self.assertEqual(self.script(frame + ".querySelectorAll('button').length"), 0, "no Try again")
        self.shot("damaged-files", ".content")

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
