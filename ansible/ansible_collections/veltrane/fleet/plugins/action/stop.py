# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.stop: running emulators stopped; stopped ones are left."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import NAMES_OPTIONS, UP_STATES, VeltraneAction


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = dict(NAMES_OPTIONS, force={'type': 'bool', 'default': False})
    MUTUALLY_EXCLUSIVE = (('names', 'all'),)
    REQUIRED_ONE_OF = (('names', 'all'),)

    def act(self, args):
        states = self.states()[0]
        if args['all']:
            names = [name for name, state in states.items() if state in UP_STATES]
        else:
            names = args['names']
        # A name the PC lacks goes to veltrane-cli, which says so.
        to_stop = [name for name in names if name not in states or states[name] in UP_STATES]
        result = self.on_devices(['stop'] + (['--force'] if args['force'] else []), to_stop, 'stopped', 'stop', 'Stopped')
        result['not_running'] = [name for name in names if name in states and states[name] not in UP_STATES]
        return result
