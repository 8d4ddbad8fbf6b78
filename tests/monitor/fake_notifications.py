#!/usr/bin/python3
"""A desktop notification service for tests, on the session bus.

Owns org.freedesktop.Notifications and appends each Notify call to LOG as one
JSON line: app_name, icon, summary, body, desktop_entry, actions,
expire_timeout. LOG is created (empty) once the name is owned, so a caller
waits for it to appear.
Usage: fake_notifications.py [--markup] [--silent] LOG
  --markup  reports the body-markup capability, as most desktops do
  --silent  owns the name but never answers, as a hung service would
"""
import argparse
import json

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log, markup):
        super().__init__(bus, PATH)
        self.log = log
        self.markup = markup
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "Quorvik tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, expire_timeout):
        entry = hints.get("desktop-entry")
        record = {
            "app_name": str(app_name),
            "icon": str(icon),
            "summary": str(summary),
            "body": str(body),
            # None when the hint is missing or is not a string.
            "desktop_entry": str(entry) if isinstance(entry, dbus.String) else None,
            "actions": [str(a) for a in actions],
            "expire_timeout": int(expire_timeout),
        }
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")
        self.last_id += 1
        return dbus.UInt32(self.last_id)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, _id):
        pass


def swallow(_bus, message):
    if (message.get_type() == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL
            and message.get_destination() == NAME):
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--markup", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("log")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if args.silent:
        bus.add_message_filter(swallow)
    else:
        service = Notifications(bus, args.log, args.markup)  # noqa: F841 (kept exported)
    if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        raise SystemExit(f"{NAME} is already owned on this bus")
    open(args.log, "a").close()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
