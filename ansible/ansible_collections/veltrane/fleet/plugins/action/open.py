# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.open: COUNT Google Play emulators open on the PC; with
exact, the emulators launched last beyond COUNT stopped."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import CliFailure, VeltraneAction


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = {
        'count': {'type': 'int', 'required': True},
        'exact': {'type': 'bool', 'default': False},
        'parallel': {'type': 'int'},
        'ignore_memory': {'type': 'bool', 'default': False},
    }

    def act(self, args):
        words = ['open', str(args['count'])]
        if args['exact']:
            words.append('--exact')
        if args['parallel']:
            words += ['--parallel', str(args['parallel'])]
        if args['ignore_memory']:
            words.append('--ignore-memory')
        if self.check_mode:
            return self.plan(words)
        answer = self.cli(*words)
        opened = answer.data
        if answer.error() is not None or not isinstance(opened, dict) or 'started' not in opened:
            raise CliFailure(answer.error() or 'veltrane-cli open gave no opening.', cli_exit=answer.exit_code)
        # The CLI's keys under names Ansible does not reserve: its "skipped"
        # would make the task show as skipped, its "failed" as failed.
        result = {
            'changed': bool(opened['started'] or opened['stopped_extras']),
            'started': opened['started'],
            'stopped_extras': opened['stopped_extras'],
            'total': opened['total'],
            'failed_starts': opened['failed'],
            'not_openable': opened['skipped'],
            'stop_reason': opened['stopped'],
        }
        if opened['failed']:
            result['warnings'] = [entry['error'] for entry in opened['failed']]
        if opened['stopped']:
            result.update(failed=True, msg=opened['stopped'])
            return result
        told = []
        if opened['started']:
            told.append('Started %s.' % ', '.join(opened['started']))
        if opened['stopped_extras']:
            told.append('Stopped %s.' % ', '.join(opened['stopped_extras']))
        told.append('%d Google Play emulator(s) open.' % opened['total'])
        result['msg'] = ' '.join(told)
        return result

    def plan(self, words):
        plan = self.checked(self.cli(*(words + ['--dry-run']))).data
        told = []
        if plan['to_start']:
            told.append('Would start %s.' % ', '.join(plan['to_start']))
        if plan['to_stop']:
            told.append('Would stop %s.' % ', '.join(plan['to_stop']))
        if not told:
            told.append('Nothing to start or stop: %d Google Play emulator(s) open.' % len(plan['open']))
        return {
            'changed': bool(plan['to_start'] or plan['to_stop']),
            'open_now': plan['open'],
            'would_start': plan['to_start'],
            'would_stop': plan['to_stop'],
            'msg': ' '.join(told),
        }
