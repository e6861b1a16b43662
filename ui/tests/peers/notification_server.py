"""A notification server on the session bus that records what it is sent.

notification_server.py RECORD [CAPABILITY...]

Each Notify call appends one JSON line {app, summary, body, actions, hints,
id} to RECORD; the line "ready" is written first, once the name is owned.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


def plain(value):
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


class Server(dbus.service.Object):
    def __init__(self, bus, record, capabilities):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.record = record
        self.capabilities = capabilities
        self.next_id = 0

    def write(self, line):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test-notifications", "vantor-tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        self.write(json.dumps({"app": str(app), "summary": str(summary), "body": str(body),
                               "icon": str(icon), "actions": plain(actions), "hints": plain(hints),
                               "id": self.next_id}, ensure_ascii=False))
        return dbus.UInt32(self.next_id)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, sys.argv[1], sys.argv[2:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    server.write("ready")
    GLib.MainLoop().run()
    del name


main()
