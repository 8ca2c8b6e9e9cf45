# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.install: an APK on the PC installed on running emulators."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import NAMES_OPTIONS, VeltraneAction


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = dict(NAMES_OPTIONS, apk={'type': 'str', 'required': True})
    MUTUALLY_EXCLUSIVE = (('names', 'all'),)
    REQUIRED_ONE_OF = (('names', 'all'),)

    def act(self, args):
        every = None
        if args['all']:
            # veltrane-cli picks every running emulator; check mode tells those it would.
            every = [name for name, state in self.states()[0].items() if state == 'Running'] if self.check_mode else []
        result = self.on_devices(['install', args['apk']], args['names'], 'installed', 'install the APK on',
                                 'Installed the APK on', every=every)
        result['apk'] = args['apk']
        return result
