# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""What every action of veltrane.fleet shares: running ``veltrane-cli --json``
on the PC (``command`` on POSIX hosts, ``ansible.windows.win_command`` on
Windows ones), checking the PC's JSON schema first, and turning the CLI's
answers into results that keep its sentence as ``msg`` and never use a key
Ansible reserves for the CLI's own data."""

from __future__ import annotations

import datetime
import json

from ansible.errors import AnsibleActionFail
from ansible.module_utils.parsing.convert_bool import boolean
from ansible.plugins.action import ActionBase

# The version of veltrane-cli's JSON shapes (docs/json.md) that these
# plugins read.
KNOWN_SCHEMA = 1

# Keys Ansible gives a meaning of its own in a task's result.
RESERVED_KEYS = frozenset({
    'changed', 'failed', 'skipped', 'unreachable', 'msg', 'rc', 'stdout', 'stdout_lines', 'stderr', 'stderr_lines',
    'results', 'invocation', 'warnings', 'deprecations', 'exception', 'diff', 'ansible_facts', 'module_stdout',
    'module_stderr', 'backup_file', 'item', 'ansible_loop_var', 'ansible_index_var', 'skip_reason', 'failed_when_result',
    'changed_when_result',
})

# Device states (devices --json) of an emulator that runs or is on its way up.
UP_STATES = frozenset({'Running', 'Booting', 'Starting', 'Not answering'})
# States a start takes a device out of.
STARTABLE_STATES = frozenset({'Stopped', 'Crashed'})

class CliFailure(Exception):
    """A failure told by the CLI, or about it, in one sentence."""

    def __init__(self, sentence, **details):
        super().__init__(sentence)
        self.sentence = sentence
        self.details = details


class CliAnswer:
    """One run of veltrane-cli: its exit code, its JSON and when the PC finished it."""

    def __init__(self, exit_code, data, stderr, pc_time):
        self.exit_code = exit_code
        self.data = data
        self.stderr = stderr
        self.pc_time = pc_time

    def error(self):
        """The CLI's sentence for a failure, when its JSON is a failure."""
        if isinstance(self.data, dict) and self.data.get('ok') is False:
            return self.data.get('error') or ''
        return None


def device_rows(answer, names):
    """The per-device rows of a command on `names`: veltrane-cli prints an
    array for several devices and one device's own object for one name."""
    if isinstance(answer.data, list):
        return [{'name': row.get('name'), 'ok': bool(row.get('ok')), 'error': row.get('error')} for row in answer.data]
    error = answer.error()
    if error is not None:
        if 'name' not in answer.data:
            raise CliFailure(error, cli_exit=answer.exit_code)
        return [{'name': answer.data['name'], 'ok': False, 'error': error}]
    return [{'name': names[0], 'ok': answer.exit_code == 0, 'error': None}]


def failures_sentence(rows):
    """The CLI's sentences of the rows that failed, one after another."""
    return ' '.join(row['error'] for row in rows if not row['ok'] and row['error'])


class VeltraneAction(ActionBase):
    """An action of veltrane.fleet. Subclasses give ARGUMENT_SPEC (and the
    validation's other lists) and act(args), which returns the result's own
    keys or raises CliFailure."""

    ARGUMENT_SPEC = {}
    MUTUALLY_EXCLUSIVE = ()
    REQUIRED_ONE_OF = ()
    REQUIRED_IF = ()

    # Check mode is each action's own: in it, only commands that change
    # nothing run (version, devices, open --dry-run), and they do run.
    _supports_check_mode = True
    _supports_async = False

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        del tmp
        self._vars = task_vars or {}
        args = self.validate_argument_spec(argument_spec=self.ARGUMENT_SPEC,
                                           mutually_exclusive=list(self.MUTUALLY_EXCLUSIVE),
                                           required_one_of=list(self.REQUIRED_ONE_OF),
                                           required_if=list(self.REQUIRED_IF))[1]
        try:
            result.update(self.cli_version())
            own = self.act(args)
        except CliFailure as failure:
            result.update(failure.details)
            result.update(failed=True, msg=failure.sentence)
            return result
        clashing = RESERVED_KEYS.intersection(own) - {'changed', 'failed', 'msg', 'ansible_facts', 'warnings'}
        if clashing:
            raise AnsibleActionFail('veltrane.fleet would return reserved keys: %s' % ', '.join(sorted(clashing)))
        result.update(own)
        result.setdefault('changed', False)
        return result

    def act(self, args):
        raise NotImplementedError

    @property
    def check_mode(self):
        return bool(self._task.check_mode)

    @property
    def pc(self):
        """The PC's name in the inventory, for sentences."""
        return self._vars.get('inventory_hostname') or self._play_context.remote_addr

    def _var(self, name, default=None):
        value = self._vars.get(name, default)
        return self._templar.template(value) if value is not None else default

    def windows(self):
        """A Windows PC: veltrane_windows when it is set, else a PowerShell shell (WinRM, or OpenSSH with PowerShell)."""
        explicit = self._var('veltrane_windows')
        if explicit is not None:
            return boolean(explicit, strict=False)
        return getattr(self._connection._shell, 'SHELL_FAMILY', '') == 'powershell'

    def _update_module_args(self, module_name, module_args, task_vars):
        super()._update_module_args(module_name, module_args, task_vars)
        # Only commands that change nothing run in check mode (see above);
        # command and win_command would skip them.
        module_args['_ansible_check_mode'] = False

    def cli(self, *words):
        """Runs veltrane-cli --json WORDS on the PC and reads its JSON."""
        windows = self.windows()
        program = self._var('veltrane_cli') or ('veltrane-cli.exe' if windows else 'veltrane-cli')
        argv = [str(program)]
        sdk = self._var('veltrane_sdk')
        if sdk:
            argv += ['--sdk', str(sdk)]
        argv += ['--json'] + [str(word) for word in words]
        if windows:
            # veltrane-cli writes UTF-8 whatever the console's code page.
            module, module_args = 'ansible.windows.win_command', {'argv': argv, 'output_encoding_override': 'utf-8'}
        else:
            module, module_args = 'ansible.legacy.command', {'argv': argv}
        raw = self._execute_module(module_name=module, module_args=module_args, task_vars=self._vars)
        stdout = raw.get('stdout') or ''
        stderr = raw.get('stderr') or ''
        try:
            data = json.loads(stdout)
        except ValueError:
            told = stderr.strip() or raw.get('msg') or 'nothing'
            raise CliFailure('%s could not run %s: %s' % (self.pc, program, told), cli_exit=raw.get('rc'))
        return CliAnswer(raw.get('rc'), data, stderr, raw.get('end'))

    def cli_version(self):
        """The PC's veltrane-cli version, once its JSON schema is known to be ours."""
        answer = self.cli('version')
        data = answer.data if isinstance(answer.data, dict) else {}
        if answer.exit_code != 0 or 'schema' not in data:
            raise CliFailure('%s runs a veltrane-cli that names no JSON schema (%s); this collection knows schema %d.' %
                             (self.pc, (answer.error() or 'no schema').rstrip('.'), KNOWN_SCHEMA))
        if data['schema'] != KNOWN_SCHEMA:
            raise CliFailure('%s speaks JSON schema %s of veltrane-cli %s; this collection knows schema %d.' %
                             (self.pc, data['schema'], data.get('version'), KNOWN_SCHEMA),
                             cli_version=data.get('version'), cli_schema=data['schema'])
        return {'cli_version': data.get('version'), 'cli_schema': data['schema']}

    def checked(self, answer):
        """The answer, unless the CLI failed as a whole: then its sentence."""
        error = answer.error()
        if error is not None:
            raise CliFailure(error, cli_exit=answer.exit_code)
        if answer.exit_code not in (0, None) and not isinstance(answer.data, (list, dict)):
            raise CliFailure('%s: veltrane-cli failed (exit %s).' % (self.pc, answer.exit_code), cli_exit=answer.exit_code)
        return answer

    def devices(self):
        """Every device of the PC as devices --json gives it, and the PC's time at the answer."""
        answer = self.checked(self.cli('devices'))
        return answer.data, answer.pc_time

    def states(self):
        """Each device's state by name, and the PC's time at the answer."""
        devices, pc_time = self.devices()
        return {device['name']: device['state'] for device in devices}, pc_time

    def on_devices(self, words, names, done_key, verb, past, every=None):
        """Runs the command on the names, or with `every` (the devices it
        would pick, for check mode) on --all, letting veltrane-cli pick them;
        reports those done under `done_key` and the failures' sentences as
        msg; changed when any was done. `verb` and `past` say what it does:
        'stop', 'Stopped'."""
        chosen = every if every is not None else names
        if every is None and not names:
            return {'changed': False, done_key: [], 'device_errors': [], 'msg': 'Nothing to %s.' % verb}
        if self.check_mode:
            return {'changed': bool(chosen), done_key: chosen, 'device_errors': [],
                    'msg': ('Would %s %s.' % (verb, ', '.join(chosen))) if chosen else 'Nothing to %s.' % verb}
        arguments = list(words) + (['--all'] if every is not None else list(names))
        rows = device_rows(self.cli(*arguments), names or [])
        done = [row['name'] for row in rows if row['ok']]
        errors = [{'name': row['name'], 'error': row['error']} for row in rows if not row['ok']]
        result = {'changed': bool(done), done_key: done, 'device_errors': errors}
        if errors:
            result.update(failed=True, msg=failures_sentence(rows))
        elif done:
            result['msg'] = '%s %s.' % (past, ', '.join(done))
        else:
            result['msg'] = 'Nothing to %s.' % verb
        return result


def controller_time():
    """Now on the controller, in UTC, as ISO 8601."""
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec='seconds')


NAMES_OPTIONS = {
    'names': {'type': 'list', 'elements': 'str'},
    'all': {'type': 'bool', 'default': False},
}
