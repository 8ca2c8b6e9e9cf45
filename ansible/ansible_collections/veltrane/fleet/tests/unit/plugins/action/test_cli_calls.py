# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""How every action reaches veltrane-cli: the module for the PC's system,
argv, the schema check, and the CLI's failures kept as its sentence."""

from __future__ import annotations

import pytest

from ansible.errors import AnsibleActionFail

from ansible_collections.veltrane.fleet.plugins.action.devices import ActionModule as Devices
from ansible_collections.veltrane.fleet.plugins.action.stop import ActionModule as Stop
from ansible_collections.veltrane.fleet.tests.unit.plugins.action.pc import PC, device, make, run


@pytest.mark.parametrize('shell_family, task_vars, module, program', [
    ('sh', {}, 'ansible.legacy.command', 'veltrane-cli'),
    ('powershell', {}, 'ansible.windows.win_command', 'veltrane-cli.exe'),
    ('sh', {'veltrane_windows': 'yes'}, 'ansible.windows.win_command', 'veltrane-cli.exe'),
    ('powershell', {'veltrane_windows': False}, 'ansible.legacy.command', 'veltrane-cli'),
    ('sh', {'veltrane_cli': '/opt/veltrane/bin/veltrane-cli'}, 'ansible.legacy.command', '/opt/veltrane/bin/veltrane-cli'),
])
def test_the_module_and_program_follow_the_pc(shell_family, task_vars, module, program):
    pc = PC([device('Lab_01')])
    run(Devices, pc, shell_family=shell_family, task_vars=task_vars)
    assert [name for name, _ in pc.modules] == [module, module]
    assert pc.calls == [[program, '--json', 'version'], [program, '--json', 'devices']]
    if module == 'ansible.windows.win_command':
        assert all(args['output_encoding_override'] == 'utf-8' for _, args in pc.modules)


def test_the_sdk_folder_goes_first():
    pc = PC([device('Lab_01')])
    run(Devices, pc, task_vars={'veltrane_sdk': 'C:\\Android Sdk'})
    assert pc.calls[1] == ['veltrane-cli', '--sdk', 'C:\\Android Sdk', '--json', 'devices']


@pytest.mark.parametrize('schema, version, msg', [
    (7, '9.0.0', 'pc2 speaks JSON schema 7 of veltrane-cli 9.0.0; this collection knows schema 1.'),
    (0, '0.0.1', 'pc2 speaks JSON schema 0 of veltrane-cli 0.0.1; this collection knows schema 1.'),
    (None, None, 'pc2 runs a veltrane-cli that names no JSON schema (Unknown command: version); '
                 'this collection knows schema 1.'),
])
def test_a_pc_of_another_schema_is_refused_before_anything_else(schema, version, msg):
    pc = PC([device('Lab_01', 'Running')])
    if schema is None:
        pc.version = None
    else:
        pc.version.update(schema=schema, version=version)
    result = run(Stop, pc, {'all': True})
    assert result['failed'] is True
    assert result['msg'] == msg
    assert pc.words() == ['version']


def test_the_cli_sentence_is_the_message():
    pc = PC(answers={'devices': (1, {'ok': False, 'error': 'The adb server did not answer “host:devices” within 15 seconds.'})})
    result = run(Devices, pc)
    assert result['failed'] is True
    assert result['msg'] == 'The adb server did not answer “host:devices” within 15 seconds.'
    assert result['cli_exit'] == 1
    assert result['cli_version'] == '0.1.0'


def test_an_answer_that_is_no_json_is_told():
    pc = PC(answers={'devices': (127, '')})
    result = run(Devices, pc)
    assert result['failed'] is True
    assert result['msg'] == 'pc2 could not run veltrane-cli: nothing'


def test_check_mode_still_runs_commands_that_change_nothing():
    pc = PC([device('Lab_01')])
    action, variables = make(Devices, pc, check_mode=True)
    arguments = {}
    action._update_module_args('ansible.legacy.command', arguments, variables)
    # command and win_command would skip in check mode.
    assert arguments['_ansible_check_mode'] is False
    result = run(Devices, pc, check_mode=True)
    assert result['changed'] is False and pc.words() == ['version', 'devices']


def test_wrong_arguments_are_refused():
    with pytest.raises(AnsibleActionFail):
        run(Stop, PC(), {'names': ['Lab_01'], 'all': True})
