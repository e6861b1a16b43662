"""What the WebDriver tests of the real program share: waiting, a free
port, JSON over HTTP (the WebDriver's and the stand-in's control calls), the
stand-in, WebKitGTK's WebDriver and its sessions, a blank-picture check,
the test's own processes, and the page of the program's road (`RoadPage`)."""
import ctypes
import hashlib
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import struct
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(window):
    """WM_DELETE_WINDOW to an X window, as a window manager's close button sends it."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    event = XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def wait_until(condition, seconds=60.0, step=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def xdotool(*args):
    """xdotool's output, which must succeed."""
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=True).stdout


def geometry(window):
    """A window's X, Y, width and height, as xdotool reads them."""
    shell = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
    return tuple(int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def pointer_to(x, y):
    """Moves the pointer and waits until it is there (xdotool's own --sync
    waits for a move, and would wait long where the pointer is already)."""
    xdotool("mousemove", x, y)
    assert wait_until(lambda: xdotool("getmouselocation", "--shell").split()[:2] == [f"X={x}", f"Y={y}"], 10), (x, y)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            text = answer.read().decode()
    except urllib.error.HTTPError as error:
        text = error.read().decode()
    return json.loads(text) if text else None


def is_script_error(value):
    """WebDriver's answer for a script that threw, as `script` returns it."""
    return isinstance(value, dict) and set(value) >= {"error", "message"} and isinstance(value["error"], str)


def tail(text, lines):
    return "\n  " + "\n  ".join(text.splitlines()[-lines:])


DATA_HOME = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ.get("HOME", "/"), ".local", "share")


def log_text(path):
    """A diagnostics log's text, or "" before there is one."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def program_log():
    """The desktop program's own diagnostics log."""
    return log_text(os.path.join(DATA_HOME, "Vantor", "data", "desktop", "diagnostics", "app.log"))


def distinct_bytes(png):
    """Distinct byte values of a PNG's pixel data: a blank picture has very few."""
    at, chunks = 8, []
    while at < len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        if png[at + 4:at + 8] == b"IDAT":
            chunks.append(png[at + 8:at + 8 + length])
        at += length + 12
    return len(set(zlib.decompress(b"".join(chunks))))


DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"


def start_standin(standin, folder, *options):
    """The stand-in serving from folder: its process (which ends when its
    input closes), its endpoints file and the endpoints."""
    process = subprocess.Popen(["/usr/bin/python3", standin, "--dir", folder, *options], stdin=subprocess.PIPE)
    endpoints_file = os.path.join(folder, "endpoints.json")
    # Written whole (renamed into place) once the stand-in listens.
    assert wait_until(lambda: os.path.exists(endpoints_file), 30), "the stand-in starts"
    with open(endpoints_file, encoding="utf-8") as f:
        return process, endpoints_file, json.load(f)


def install_recording_browser(folder, ca_bundle):
    """The throw-away home's handler of web addresses: records each one and
    hands it to curl, which follows the redirects."""
    opened = os.path.join(folder, "opened")
    opener = os.path.join(folder, "browser.sh")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\n"
                f"printf '%s\\n' \"$1\" >> '{opened}'\n"
                f"exec curl -sS -L --max-time 30 --cacert '{ca_bundle}' -o /dev/null \"$1\"\n")
    os.chmod(opener, 0o755)
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ["HOME"], ".local", "share")
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.environ["HOME"], ".config")
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(data, "applications", "vantor-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording browser\nNoDisplay=true\n"
                f"Exec={opener} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=vantor-test-browser.desktop\n"
                "x-scheme-handler/https=vantor-test-browser.desktop\n")
    return opened


def stop_standin(process):
    process.stdin.close()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_driver(env):
    """WebKitGTK's WebDriver in a process group of its own, and its address once it is ready."""
    port = free_port()
    process = subprocess.Popen([DRIVER, f"--port={port}", "--host=127.0.0.1"], env=env, start_new_session=True)
    address = f"http://127.0.0.1:{port}"

    def ready():
        try:
            return http("GET", address + "/status", timeout=2)["value"]["ready"]
        except (OSError, ValueError, KeyError, TypeError):
            return False

    assert wait_until(ready, 30), "the WebDriver listens"
    return process, address


def stop_driver(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            process.kill()
            process.wait()


def new_session(driver, program):
    """A session driving the program (test builds honour "--automation"): its address."""
    session = http("POST", driver + "/session", {"capabilities": {"alwaysMatch": {
        "webkitgtk:browserOptions": {"binary": program, "args": ["--automation"]}}}}, timeout=120)
    value = session.get("value", {})
    assert "sessionId" in value, f"a session starts: {session}"
    return f"{driver}/session/{value['sessionId']}"


def end_session(session):
    try:
        http("DELETE", session, timeout=30)
    except OSError:
        pass


def home_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        for item in f.read().split(b"\0"):
            if item.startswith(b"HOME="):
                return item[5:].decode(errors="replace")
    return None


def processes(name):
    """This test's process ids (they share its throw-away home; other tests
    run beside it) whose command line names this executable (by its file
    name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and argv and os.path.basename(argv[0].decode(errors="replace")) == name:
            try:
                if home_of(entry) != os.environ.get("HOME"):
                    continue
            except OSError:
                continue
            found.append(int(entry))
    return found


def wholly_stopped(pid):
    """Whether every thread of the process is stopped. A SIGSTOP reaches the
    threads one by one as each is next run: until all show it, one may still
    act (answer a call, see a child end)."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
        states = []
        for task in tasks:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                states.append(f.read().rsplit(")", 1)[1].split()[0])
    except OSError:
        return False
    return bool(states) and all(state in ("T", "t") for state in states)


def signal_found(pid, sig=signal.SIGKILL, home=None):
    """Sends SIG to a process of this test found a moment ago (by
    processes(), or a window's pid). One that ended in between is no fault of
    the test: False. Its pid may have gone to another program since: the
    signal goes through a descriptor of the process, checked to share this
    test's home (or `home`) while it is seen alive, so that it reaches ours
    or none."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return False
    try:
        try:
            # A process that has ended (a zombie) shows no environment.
            ours = home_of(pid) == (home or os.environ.get("HOME"))
        except OSError:
            return False
        # Alive after the read: the read was of this process.
        signal.pidfd_send_signal(fd, 0)
        if not ours:
            return False
        signal.pidfd_send_signal(fd, sig)
        return True
    except ProcessLookupError:
        return False
    finally:
        os.close(fd)


def environment_names(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return {item.split(b"=", 1)[0].decode() for item in f.read().split(b"\0") if item}


def purchase_windows(visible=True):
    """The ids of the purchase windows on the display."""
    found = subprocess.run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name",
                            "^Confirm purchase"], capture_output=True, text=True)
    return found.stdout.split()


def confirm_point(window):
    """Where the purchase window's "Confirm purchase" is on the display (the
    dialog's last button, at its bottom right), and the window's width."""
    geometry = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
        check=True).stdout.split())
    x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return x + width - 124, y + height - 73, width


def purchase_window_armed(window):
    """Whether "Confirm purchase" is drawn armed. Until the window has had
    the focus for a moment the button is disabled, drawn at under half its
    opacity: its face is then neither dark nor light, in either theme. An
    armed face is the opposite of the window's background (sampled in the
    margin under the dialog), with its label in the background's shade: a
    window not yet drawn, or a row of text where the button will be, is all
    background and is not taken for it."""
    x, y, _ = confirm_point(window)

    def grays(width, height, left, top):
        picture = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "-depth",
                                  "8", "gray:-"], capture_output=True)
        return picture.stdout if picture.returncode == 0 and len(picture.stdout) == width * height else None

    face = grays(100, 20, x - 50, y - 10)
    # The dialog's bottom margin is 28 px; its shadow reaches about 12 px into it.
    margin = grays(100, 4, x - 50, y + 73 - 8)
    if face is None or margin is None:
        return False
    background_light = sum(margin) / len(margin) > 128
    dark = sum(1 for level in face if level < 80) / len(face)
    light = sum(1 for level in face if level > 200) / len(face)
    face_share, label_share = (dark, light) if background_light else (light, dark)
    return face_share >= 0.5 and label_share >= 0.05


def confirm_in_purchase_window(window):
    """A real click on the purchase window's "Confirm purchase"; returns the
    window's width."""
    x, y, width = confirm_point(window)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "click", "1"], check=True)
    return width


class Page:
    """A WebDriver session's page (`session`): scripts, waits, presses and
    fields. A step that cannot be done raises AssertionError, which a test
    reports as its failure."""

    session = None
    step = 0.2  # seconds between the tries of a wait

    def script(self, source, *args):
        return http("POST", self.session + "/execute/sync", {"script": source, "args": list(args)}).get("value")

    def eventually(self, source, *args, seconds=60):
        # A script that threw answers WebDriver's error object, which is no
        # yes: the wait goes on.
        def answer():
            value = self.script(source, *args)
            return None if is_script_error(value) else value
        return wait_until(answer, seconds, step=self.step)

    def display_shot(self, name):
        """The whole display, checked non-blank: what the window's own picture
        leaves out (a hosted page's view, a second window). The class sets
        `output` and the file names' `shots` prefix."""
        png = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
        with open(os.path.join(self.output, f"{self.shots}-{name}-display.png"), "wb") as f:
            f.write(png)
        self.assertGreater(distinct_bytes(png), 16, f"{name} shows something")

    def describe(self):
        page = self.script("return (document.querySelector('main, [data-page]')?.outerHTML"
                           " ?? document.body.innerText).replace(/data:[^\"]{80,}/g, 'data:…').slice(0, 3000)")
        return f"\npage: {page}{self.standin_ended()}"

    def standin_ended(self):
        """Why nothing answers when the stand-in ended before the test stopped it (its own line says who ended it)."""
        standin = getattr(self, "standin", None)
        if standin is None or standin.poll() is None:
            return ""
        return f"\nthe stand-in had ended, status {standin.returncode}"

    def click(self, selector, text=None, seconds=60):
        """Clicks the first element matching the selector (and holding the text) once it takes presses:
        enabled, and past a confirming action's first moment."""
        if not self.eventually(
                "const [selector, text] = arguments;"
                "const element = [...document.querySelectorAll(selector)].find((e) =>"
                "  (text === null || e.textContent.includes(text)) && !e.disabled"
                "  && e.dataset.confirms !== 'arming');"
                "if (!element) return false; element.click(); return true;", selector, text, seconds=seconds):
            raise AssertionError(f"{selector} {text or ''} cannot be pressed: {self.describe()}")

    def fill(self, selector, value):
        # Through the value setter, as typing would, so the page's state sees it.
        if not self.eventually(
                "const [selector, value] = arguments; const field = document.querySelector(selector);"
                "if (!field || field.disabled) return false;"
                "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);"
                "field.dispatchEvent(new Event('input', { bubbles: true })); return true;", selector, value):
            raise AssertionError(f"{selector} cannot be filled: {self.describe()}")

    def submit_sign_in(self, email, password):
        """From the header's "Sign in", by e-mail and password, until the
        dialog has gone."""
        self.click("button:not(dialog button)", "Sign in")
        self.fill("#sign-in-email", email)
        self.fill("#sign-in-password", password)
        self.click(".sign-in-primary")
        if not self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90):
            raise AssertionError("the sign-in dialog stays: " + self.describe_sign_in())

    def sign_in(self, email, password):
        """Signed in as submit_sign_in signs in, then through a new account's
        first run, until the header shows the player."""
        self.submit_sign_in(email, password)
        if not through_onboarding(self):
            raise AssertionError("the header shows no player: " + self.describe())

    def describe_sign_in(self):
        """The dialog's text and what reached the stand-in's sign-in and security check."""
        dialog = self.script("return document.querySelector('dialog.sign-in-dialog')?.innerText ?? null")
        seen = [f"{e['method']} {e['path']}" for e in http("GET", self.control + "/log")
                if e["path"].startswith(("/auth/", "/challenge", "/v1/identity"))]
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                 capture_output=True, text=True).stdout.split()
        names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                 for w in windows]
        proxied = [f"{e['method']} {e['target']}" for e in http("GET", self.control + "/proxy/log")]
        return (f"\ndialog: {dialog}\nrequests: {seen[-20:]}\nproxied: {proxied[-10:]}\nvisible windows: {names}"
                f"\ndaemon log: {tail(self.daemon_log(), 15)}\nprogram log: {tail(program_log(), 15)}{self.describe()}")

    def buy_action(self):
        return self.script("return document.querySelector('.game-acquisition .buy-action')?.textContent ?? null")

    def until_buy_action(self, label, seconds=60):
        return self.eventually("const t = document.querySelector('.game-acquisition .buy-action')?.textContent;"
                               "return t === arguments[0] ? t : null;", label, seconds=seconds)


def through_onboarding(page, birthday=("1", "4", "1990"), name="Road Player", handle="road_player"):
    """Once signed in: a new account declares an adult's birthday, sets up its
    profile and leaves the notifications offer for later; an account that
    has done so goes straight to the header. True once the header shows the
    player. `page` has `script` and `eventually`."""
    fill = ("const [selector, value] = arguments; const field = document.querySelector(selector);"
            "if (!field || field.disabled) return false;"
            "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);"
            "field.dispatchEvent(new Event('input', { bubbles: true })); return true;")
    submit = ("const button = document.querySelector('.onboarding-form button[type=submit]');"
              "if (!button || button.disabled) return false; button.click(); return true;")
    step = ("return document.querySelector('.avatar-button') ? 'header'"
            " : document.querySelector('#notifications-title') ? 'offer'"
            " : document.querySelector('#onboarding-handle') ? 'profile'"
            " : document.querySelector('.birthday-fields:not([disabled])') ? 'birthday' : null")
    for _ in range(4):
        shown = page.eventually(step, seconds=60)
        if shown == "header" or not shown:
            return shown == "header"
        if shown == "birthday":
            for field, value in zip(("day", "month", "year"), birthday):
                page.eventually(fill, f"input[name={field}]", value)
            page.eventually(submit)
            page.eventually("return !document.querySelector('.birthday-fields')", seconds=30)
        elif shown == "profile":
            page.eventually(fill, "input[name=displayName]", name)
            page.eventually(fill, "#onboarding-handle", handle)
            page.eventually(submit)
            page.eventually("return !document.querySelector('#onboarding-handle')", seconds=30)
        else:
            page.eventually("const button = [...document.querySelectorAll('.notifications-step button')]"
                            "  .find((b) => b.textContent.trim() === 'Not now' && !b.disabled);"
                            "if (!button) return false; button.click(); return true;")
    return bool(page.eventually("return !!document.querySelector('.avatar-button')", seconds=30))


SET_VALUE = ("const [selector, value] = arguments; const field = document.querySelector(selector);"
             "if (!field || field.disabled) return false;"
             "const kind = field instanceof HTMLSelectElement ? HTMLSelectElement"
             "  : field instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;"
             "Object.getOwnPropertyDescriptor(kind.prototype, 'value').set.call(field, value);"
             "field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input',"
             "  { bubbles: true })); return true;")


def entry_state(path):
    """What a file, link or folder is now: its kind and content or target, mode and time of change."""
    info = os.lstat(path)
    if stat.S_ISLNK(info.st_mode):
        what = "link " + os.readlink(path)
    elif stat.S_ISREG(info.st_mode):
        with open(path, "rb") as f:
            what = hashlib.sha256(f.read()).hexdigest()
    else:
        what = "folder"
    return what, info.st_mode, info.st_mtime_ns


class RoadPage(Page, unittest.TestCase):
    """The real program (test build, "--automation") through a wrapper that
    keeps its exit status, under WebKitGTK's WebDriver, with the seeded
    stand-in whose sample game is `sample_game`; pictures go to
    VANTOR_TEST_OUTPUT (else a folder of the test's own) as
    "<shots>-<name>-<theme>.png". Subclasses set program, standin,
    sample_game and shots."""

    program = standin_script = sample_game = None
    shots = "road"
    title = "Sample Game"

    @classmethod
    def setUpClass(cls):
        cls.handed_over = []
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix=f"vantor-{cls.shots}-")
        cls.output = os.environ.get("VANTOR_TEST_OUTPUT") or os.path.join(cls.dir, "shots")
        os.makedirs(cls.output, exist_ok=True)
        cls.standin, endpoints_file, cls.endpoints = start_standin(cls.standin_script, cls.dir, "--seed",
                                                                   "--sample-game", cls.sample_game)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"
        if extra := cls.more_endpoints():
            endpoints_file = os.path.join(cls.dir, "program-endpoints.json")
            with open(endpoints_file, "w", encoding="utf-8") as f:
                json.dump(dict(cls.endpoints, **extra), f)
        cls.env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        cls.status_file = os.path.join(cls.dir, "program-status")
        cls.wrapper = os.path.join(cls.dir, "program.sh")
        with open(cls.wrapper, "w") as f:
            f.write(f"#!/bin/sh\n'{cls.program}' \"$@\"\necho $? >> '{cls.status_file}'\n")
        os.chmod(cls.wrapper, 0o755)
        cls.driver, cls.webdriver = start_driver(cls.env)
        cls.session = None

    @classmethod
    def more_endpoints(cls):
        """Members a subclass adds to the program's copy of endpoints.json."""
        return {}

    @classmethod
    def tearDownClass(cls):
        for process in cls.handed_over:
            if process.poll() is None:
                process.kill()
                process.wait()
        cls.end_session()
        stop_driver(cls.driver)
        for pid in processes("SampleGame.exe"):
            signal_found(pid)
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def start_program(cls):
        cls.session = new_session(cls.webdriver, cls.wrapper)

    @classmethod
    def end_session(cls):
        if cls.session:
            end_session(cls.session)
            cls.session = None

    # --- the page ---------------------------------------------------------------

    def invoke(self, command, args):
        """The command as the page calls it: {"ok": value} or {"error": error}."""
        return http("POST", self.session + "/execute/async", {"script": (
            "const [command, args, done] = arguments;"
            "window.vantorNative.invoke(command, args).then("
            "  (value) => done({ ok: value ?? null }), (error) => done({ error: error ?? null }));"),
            "args": [command, args]}, timeout=60).get("value")


    def open_link(self, link, ready):
        """Hands a link to the running program, as a second start does, and waits for the selector."""
        later = subprocess.Popen([self.program, link], env=self.env)
        self.handed_over.append(later)
        if not self.eventually("return !!document.querySelector(arguments[0])", ready, seconds=60):
            raise AssertionError(f"{link} shows no {ready}: {self.describe()}")

    def set_value(self, selector, value):
        """Sets a text field or a choice through its value setter and tells the page, as typing would."""
        if not self.eventually(SET_VALUE, selector, value):
            raise AssertionError(f"{selector} cannot be set: {self.describe()}")

    def resize(self, width, height):
        """The page this size in CSS pixels, whatever the window adds around it."""
        for _ in range(3):
            inner = self.script("return [innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            rect = http("GET", self.session + "/window/rect")["value"]
            http("POST", self.session + "/window/rect", {
                "width": rect["width"] + width - inner[0], "height": rect["height"] + height - inner[1]})
            self.eventually("return innerWidth === arguments[0] && innerHeight === arguments[1]", width, height,
                            seconds=10)
        self.assertEqual(self.script("return [innerWidth, innerHeight]"), [width, height], "the window takes the size")

    def picture(self):
        """The window as the display shows it. WebKitGTK's WebDriver answers a screenshot only at the page's
        next repaint, and an idle page may not repaint for many seconds."""
        rect = http("GET", self.session + "/window/rect")["value"]
        return subprocess.run(["import", "-window", "root", "-crop",
                               f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}", "+repage", "png:-"],
                              capture_output=True, check=True).stdout

    def shot(self, name, focus=None):
        """Light and dark pictures of what the window shows now (the focus
        element scrolled into view), checked non-blank."""
        if focus:
            self.script("document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' });", focus)
        before = self.script("return document.documentElement.dataset.theme ?? null")
        for theme in ("light", "dark"):
            self.script("document.documentElement.dataset.theme = arguments[0];"
                        "document.documentElement.style.colorScheme = arguments[0];", theme)
            time.sleep(0.3)
            png = self.picture()
            with open(os.path.join(self.output, f"{self.shots}-{name}-{theme}.png"), "wb") as f:
                f.write(png)
            self.assertGreater(distinct_bytes(png), 16, f"{name} in {theme} shows something")
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", before or "light")

    # --- the stand-in and the daemon ----------------------------------------

    def requests(self, path):
        return [entry for entry in http("GET", self.control + "/log") if entry["path"] == path]

    def data_dir(self):
        for pid in processes("vantor-desktop-daemon"):
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0")]
            if "--data-dir" in argv:
                return argv[argv.index("--data-dir") + 1]
        return None

    def daemon_log(self, data=None):
        """The daemon's diagnostics log in its data folder (the running
        daemon's unless named), or "" before it has one."""
        data = data or self.data_dir()
        return log_text(os.path.join(data, "diagnostics", "helper.log")) if data else ""

    def sample_archive(self):
        """The seeded sample game's archive: {"path", "served_as", ...}."""
        with open(os.path.join(self.dir, "seed.json"), encoding="utf-8") as f:
            return json.load(f)["game_archive"]

    def open_queue(self):
        """The queue from the home's band: the home through the header's logo."""
        if not self.eventually(
                "if (document.querySelector('[data-page=queue] .queue-card')) return true;"
                "const start = [...document.querySelectorAll('.queue-band button')]"
                "  .find((b) => b.textContent.includes('Start your queue') && !b.disabled);"
                "if (start) start.click(); else document.querySelector('.app-header .logo')?.click();"
                "return false;", seconds=60):
            raise AssertionError(f"the queue does not open: {self.describe()}")

    def open_sample_game(self):
        """From the store: the sample game's card, else its link handed to the program."""
        if self.script("return document.querySelector('.store-page h1')?.textContent ?? null") == self.title:
            return
        card = self.eventually(
            "const card = [...document.querySelectorAll('.catalog-card')].find((c) => c.textContent.includes(arguments[0]));"
            "if (!card) return false; (card.querySelector('a, button') ?? card).click(); return true;", self.title,
            seconds=20)
        if not card:
            subprocess.Popen([self.program, "vantor-desktop://game/game_sample"], env=self.env)
        self.assertEqual(self.eventually("return document.querySelector('.store-page h1')?.textContent ?? null"),
                         self.title, self.describe())
