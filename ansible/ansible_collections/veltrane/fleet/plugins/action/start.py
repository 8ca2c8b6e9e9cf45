# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.start: devices started with their proxies and start
options; those already up are left as they are."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import (NAMES_OPTIONS, STARTABLE_STATES, UP_STATES,
                                                                                   VeltraneAction)


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = dict(NAMES_OPTIONS, wait={'type': 'bool', 'default': False}, parallel={'type': 'int'})
    MUTUALLY_EXCLUSIVE = (('names', 'all'),)
    REQUIRED_ONE_OF = (('names', 'all'),)

    def act(self, args):
        states = self.states()[0]
        if args['all']:
            names = [name for name, state in states.items() if state in STARTABLE_STATES]
        else:
            names = args['names']
        # A name the PC lacks goes to veltrane-cli, which says so.
        to_start = [name for name in names if states.get(name) not in UP_STATES]
        words = ['start']
        if args['wait']:
            words.append('--wait')
        if args['parallel']:
            words += ['--parallel', str(args['parallel'])]
        result = self.on_devices(words, to_start, 'started', 'start', 'Started')
        result['already_up'] = [name for name in names if states.get(name) in UP_STATES]
        return result
