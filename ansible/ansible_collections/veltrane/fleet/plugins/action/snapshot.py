# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.snapshot: a saved state saved, loaded or deleted on devices."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import NAMES_OPTIONS, VeltraneAction

# What each operation does, as on_devices says it.
VERBS = {
    'save': ('save the state of', 'Saved the state of'),
    'load': ('load the snapshot into', 'Loaded the snapshot into'),
    'delete': ('delete the snapshot of', 'Deleted the snapshot of'),
}


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = dict(NAMES_OPTIONS,
                         operation={'type': 'str', 'required': True, 'choices': sorted(VERBS)},
                         snapshot={'type': 'str', 'required': True})
    MUTUALLY_EXCLUSIVE = (('names', 'all'),)
    REQUIRED_ONE_OF = (('names', 'all'),)

    def act(self, args):
        operation = args['operation']
        every = None
        if args['all']:
            # veltrane-cli picks the devices that fit (to load: the running
            # ones that have it); check mode tells the running ones, or every
            # device to delete from.
            every = []
            if self.check_mode:
                states = self.states()[0]
                every = [name for name, state in states.items() if operation == 'delete' or state == 'Running']
        verb, past = VERBS[operation]
        result = self.on_devices(['snapshot', operation, args['snapshot']], args['names'], 'done', verb, past, every=every)
        result.update(operation=operation, snapshot=args['snapshot'])
        return result
