"""A status-notifier watcher (and host) on the session bus.

status_notifier_watcher.py RECORD [--no-host]

Writes "ready" once the name is owned, then one line "item SENDER PATH" for
each RegisterStatusNotifierItem call, "get NAME" for each property read and
"host NAME" for each host. With --no-host it starts as a watcher
that no host has registered with, as a desktop without a tray has; a host
registered later by its bus name stays until that name goes.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record, host):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.record = record
        self.items = []
        self.own_host = host
        self.hosts = {}  # bus name -> its owner watch

    def write(self, line):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    @dbus.service.method(NAME, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        owner = sender if service.startswith("/") else service
        self.items.append(owner + path)
        self.write("item %s %s" % (owner, path))
        self.StatusNotifierItemRegistered(owner + path)

    @dbus.service.method(NAME, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        if service in self.hosts:
            return

        def owner_changed(owner):
            if not owner and service in self.hosts:
                self.hosts.pop(service).cancel()
                self.write("host gone %s" % service)
                self.StatusNotifierHostUnregistered()
        self.hosts[service] = self.bus.watch_name_owner(service, owner_changed)
        self.write("host %s" % service)
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(NAME, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(NAME, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(NAME, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        self.write("get %s" % prop)
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(self.own_host or bool(self.hosts)),
                "ProtocolVersion": dbus.Int32(0)}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, sys.argv[1], "--no-host" not in sys.argv[2:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    watcher.write("ready")
    GLib.MainLoop().run()
    del name


main()
