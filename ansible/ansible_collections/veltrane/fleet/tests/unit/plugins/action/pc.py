# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""A PC as the actions see it: what veltrane-cli --json answers to each
command, through the module the action runs it with; and an action run on it."""

from __future__ import annotations

import json
from unittest.mock import MagicMock

from ansible.parsing.dataloader import DataLoader
from ansible.template import Templar

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import RESERVED_KEYS


def device(name, state='Stopped', proxy='', place=None):
    """A row of devices --json."""
    running = state in ('Running', 'Booting')
    return {'name': name, 'state': state, 'serial': 'emulator-5554' if running else '', 'ip': '', 'mac': '', 'proxy': proxy,
            'android': '35', 'play': True, 'cpu_percent': None, 'memory_mb': None, 'place': place, 'problem': None}


class PC:
    """Answers each veltrane-cli command from `answers` (the words after
    --json, joined by spaces: (exit code, JSON)); version and devices have
    answers of their own. Keeps every argv it was given, and the module."""

    def __init__(self, devices=(), schema=1, version='0.1.0', answers=None):
        self.devices = list(devices)
        self.version = {'program': 'veltrane-cli', 'version': version, 'schema': schema}
        self.answers = dict(answers or {})
        self.calls = []
        self.modules = []

    def words(self):
        """The commands it was given, without the program, --sdk and --json."""
        return [' '.join(argv[argv.index('--json') + 1:]) for argv in self.calls]

    def commands(self):
        """The commands besides version and devices."""
        return [words for words in self.words() if words not in ('version', 'devices')]

    def execute(self, module_name=None, module_args=None, task_vars=None, **_):
        self.modules.append((module_name, module_args))
        argv = module_args['argv']
        self.calls.append(argv)
        words = ' '.join(argv[argv.index('--json') + 1:])
        if words == 'version':
            code, data = (0, self.version) if self.version else (2, {'ok': False, 'error': 'Unknown command: version.'})
        elif words == 'devices' and words not in self.answers:
            code, data = 0, self.devices
        elif words in self.answers:
            code, data = self.answers[words]
        else:
            raise AssertionError('veltrane-cli was not expected to be given: %s' % words)
        stdout = data if isinstance(data, str) else json.dumps(data)
        return {'rc': code, 'stdout': stdout, 'stderr': '', 'end': '2026-01-02 03:04:05.000000', 'changed': True,
                'failed': code != 0}


def make(action_class, pc, args=None, check_mode=False, shell_family='sh', task_vars=None):
    """The action on the PC as Ansible makes it, and the task's variables."""
    task = MagicMock()
    task.args = dict(args or {})
    task.check_mode = check_mode
    task.async_val = 0
    task.no_log = False
    task.diff = False
    task.action = 'veltrane.fleet.test'
    connection = MagicMock()
    connection._shell.SHELL_FAMILY = shell_family
    connection._shell.tmpdir = None
    loader = DataLoader()
    variables = dict({'inventory_hostname': 'pc2'}, **(task_vars or {}))
    action = action_class(task, connection, MagicMock(), loader, Templar(loader=loader, variables=variables), None)
    action._execute_module = pc.execute
    return action, variables


def run(action_class, pc, args=None, check_mode=False, shell_family='sh', task_vars=None):
    """The action's result on the PC, checked for keys Ansible reserves."""
    action, variables = make(action_class, pc, args, check_mode, shell_family, task_vars)
    result = action.run(task_vars=variables)
    allowed = {'changed', 'failed', 'msg', 'ansible_facts', 'warnings'}
    assert not (RESERVED_KEYS - allowed) & set(result), result
    return result
