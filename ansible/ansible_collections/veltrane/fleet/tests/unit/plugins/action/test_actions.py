# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""What each action asks of veltrane-cli, when it reports a change, and what
check mode does instead."""

from __future__ import annotations

import pytest

from ansible_collections.veltrane.fleet.plugins.action.devices import ActionModule as Devices
from ansible_collections.veltrane.fleet.plugins.action.install import ActionModule as Install
from ansible_collections.veltrane.fleet.plugins.action.open import ActionModule as Open
from ansible_collections.veltrane.fleet.plugins.action.place import ActionModule as Place
from ansible_collections.veltrane.fleet.plugins.action.proxy import ActionModule as Proxy
from ansible_collections.veltrane.fleet.plugins.action.snapshot import ActionModule as Snapshot
from ansible_collections.veltrane.fleet.plugins.action.start import ActionModule as Start
from ansible_collections.veltrane.fleet.plugins.action.stop import ActionModule as Stop
from ansible_collections.veltrane.fleet.tests.unit.plugins.action.pc import PC, device, run


def opening(started=(), total=0, failed=(), skipped=(), stopped=None, stopped_extras=()):
    return {'started': list(started), 'total': total, 'failed': list(failed), 'skipped': list(skipped), 'stopped': stopped,
            'stopped_extras': list(stopped_extras)}


def test_devices_are_facts_and_change_nothing():
    rows = [device('Lab_01', 'Running'), device('Lab_02')]
    result = run(Devices, PC(rows))
    assert result['changed'] is False
    assert result['devices'] == rows
    assert result['ansible_facts'] == {'veltrane_devices': rows}
    assert result['pc_time'] == '2026-01-02 03:04:05.000000'
    assert result['msg'] == '2 device(s), 1 running.'


@pytest.mark.parametrize('args, words, answer, changed, kept', [
    ({'count': 3}, 'open 3', opening(['Lab_02', 'Veltrane_01'], 3), True,
     {'started': ['Lab_02', 'Veltrane_01'], 'total': 3, 'msg': 'Started Lab_02, Veltrane_01. 3 Google Play emulator(s) open.'}),
    ({'count': 3}, 'open 3', opening([], 3), False, {'started': [], 'msg': '3 Google Play emulator(s) open.'}),
    ({'count': 1, 'exact': True}, 'open 1 --exact', opening([], 1, stopped_extras=['Lab_03']), True,
     {'stopped_extras': ['Lab_03'], 'msg': 'Stopped Lab_03. 1 Google Play emulator(s) open.'}),
    ({'count': 4, 'parallel': 8, 'ignore_memory': True}, 'open 4 --parallel 8 --ignore-memory', opening([], 4), False, {}),
    # The CLI's "skipped" and "failed" under names of their own: the task
    # neither shows as skipped nor fails for them.
    ({'count': 2}, 'open 2',
     opening(['Lab_01'], 2, failed=[{'name': 'Lab_02', 'error': 'Lab_02 exited: no image.'}],
             skipped=[{'name': 'Tablet_01', 'reason': 'Tablet_01 is not a Google Play device.'}]), True,
     {'not_openable': [{'name': 'Tablet_01', 'reason': 'Tablet_01 is not a Google Play device.'}],
      'failed_starts': [{'name': 'Lab_02', 'error': 'Lab_02 exited: no image.'}], 'warnings': ['Lab_02 exited: no image.']}),
])
def test_open(args, words, answer, changed, kept):
    pc = PC(answers={words: (0, answer)})
    result = run(Open, pc, args)
    assert pc.commands() == [words]
    assert result['changed'] is changed
    assert 'failed' not in result and 'skipped' not in result
    for key, value in kept.items():
        assert result[key] == value


def test_an_opening_that_ends_early_fails_with_its_reason():
    reason = 'Stopped at 1 of 2: 1.4 GB of memory is free and Lab_02 needs 2.0 GB plus 1.0 GB to spare.'
    result = run(Open, PC(answers={'open 2': (1, opening(['Lab_01'], 1, stopped=reason))}), {'count': 2})
    assert result['failed'] is True and result['changed'] is True
    assert result['msg'] == reason and result['stop_reason'] == reason


@pytest.mark.parametrize('args, words, plan, changed, msg', [
    ({'count': 3}, 'open 3 --dry-run', {'open': ['Lab_01'], 'to_start': ['Lab_02', 'Veltrane_01'], 'to_stop': []}, True,
     'Would start Lab_02, Veltrane_01.'),
    ({'count': 1, 'exact': True}, 'open 1 --exact --dry-run', {'open': ['Lab_01', 'Lab_02'], 'to_start': [], 'to_stop': ['Lab_02']},
     True, 'Would stop Lab_02.'),
    ({'count': 1}, 'open 1 --dry-run', {'open': ['Lab_01'], 'to_start': [], 'to_stop': []}, False,
     'Nothing to start or stop: 1 Google Play emulator(s) open.'),
])
def test_open_in_check_mode_only_asks(args, words, plan, changed, msg):
    pc = PC(answers={words: (0, plan)})
    result = run(Open, pc, args, check_mode=True)
    assert pc.commands() == [words]
    assert result['changed'] is changed and result['msg'] == msg
    assert result['would_start'] == plan['to_start'] and result['would_stop'] == plan['to_stop']


FLEET = [device('Lab_01', 'Running'), device('Lab_02', 'Booting'), device('Lab_03'), device('Lab_04', 'Crashed'),
         device('Old_01', 'Missing image')]


@pytest.mark.parametrize('action, args, words, answer, changed, key, done', [
    (Stop, {'all': True}, 'stop Lab_01 Lab_02', [{'name': 'Lab_01', 'ok': True, 'error': None},
                                                {'name': 'Lab_02', 'ok': True, 'error': None}], True, 'stopped',
     ['Lab_01', 'Lab_02']),
    (Stop, {'names': ['Lab_01', 'Lab_03']}, 'stop Lab_01', {'stopped': 'Lab_01'}, True, 'stopped', ['Lab_01']),
    (Stop, {'names': ['Lab_03']}, None, None, False, 'stopped', []),
    (Stop, {'names': ['Lab_01'], 'force': True}, 'stop --force Lab_01', {'stopped': 'Lab_01', 'forced': True}, True, 'stopped',
     ['Lab_01']),
    (Start, {'all': True}, 'start Lab_03 Lab_04', [{'name': 'Lab_03', 'ok': True, 'error': None},
                                                  {'name': 'Lab_04', 'ok': True, 'error': None}], True, 'started',
     ['Lab_03', 'Lab_04']),
    (Start, {'names': ['Lab_01', 'Lab_03'], 'wait': True}, 'start --wait Lab_03', {'name': 'Lab_03', 'port': 5558}, True,
     'started', ['Lab_03']),
    (Start, {'names': ['Lab_01', 'Lab_02']}, None, None, False, 'started', []),
    (Install, {'apk': '/srv/app.apk', 'all': True}, 'install /srv/app.apk --all', [], False, 'installed', []),
    (Install, {'apk': '/srv/app.apk', 'names': ['Lab_01']}, 'install /srv/app.apk Lab_01',
     {'installed': '/srv/app.apk', 'name': 'Lab_01'}, True, 'installed', ['Lab_01']),
    (Snapshot, {'operation': 'save', 'snapshot': 'Base', 'all': True}, 'snapshot save Base --all',
     [{'name': 'Lab_01', 'ok': True, 'error': None}], True, 'done', ['Lab_01']),
    (Snapshot, {'operation': 'load', 'snapshot': 'Base', 'names': ['Lab_01']}, 'snapshot load Base Lab_01',
     {'loaded': 'Base', 'name': 'Lab_01'}, True, 'done', ['Lab_01']),
])
def test_commands_on_devices(action, args, words, answer, changed, key, done):
    pc = PC(FLEET, answers={words: (0, answer)} if words else {})
    result = run(action, pc, args)
    assert pc.commands() == ([words] if words else [])
    assert result['changed'] is changed
    assert result[key] == done
    assert 'failed' not in result


def test_devices_that_fail_fail_the_task_with_the_cli_sentences():
    pc = PC(FLEET, answers={'stop Lab_01 Lab_02': (1, [{'name': 'Lab_01', 'ok': True, 'error': None},
                                                      {'name': 'Lab_02', 'ok': False, 'error': 'Could not stop Lab_02. No answer.'}])})
    result = run(Stop, pc, {'all': True})
    assert result['failed'] is True and result['changed'] is True
    assert result['msg'] == 'Could not stop Lab_02. No answer.'
    assert result['stopped'] == ['Lab_01']
    assert result['device_errors'] == [{'name': 'Lab_02', 'error': 'Could not stop Lab_02. No answer.'}]
    one = PC(FLEET, answers={'stop Lab_01': (1, {'name': 'Lab_01', 'ok': False, 'error': 'Could not stop Lab_01. No answer.'})})
    assert run(Stop, one, {'names': ['Lab_01']})['msg'] == 'Could not stop Lab_01. No answer.'


@pytest.mark.parametrize('action, args, key, would', [
    (Stop, {'all': True}, 'stopped', ['Lab_01', 'Lab_02']),
    (Start, {'names': ['Lab_03', 'Lab_01']}, 'started', ['Lab_03']),
    (Install, {'apk': '/srv/app.apk', 'all': True}, 'installed', ['Lab_01']),
    (Snapshot, {'operation': 'delete', 'snapshot': 'Base', 'all': True}, 'done',
     ['Lab_01', 'Lab_02', 'Lab_03', 'Lab_04', 'Old_01']),
])
def test_check_mode_changes_nothing_and_says_what_would_change(action, args, key, would):
    pc = PC(FLEET)
    result = run(action, pc, args, check_mode=True)
    assert pc.commands() == []
    assert result['changed'] is True and result[key] == would
    assert result['msg'].startswith('Would ')


def test_proxies_are_saved_only_where_they_differ():
    fleet = [device('Lab_01', proxy='10.0.0.1:3128'), device('Lab_02', proxy='10.0.0.1:3128'), device('Lab_03'),
             device('Lab_04', proxy='10.0.0.9:8080')]
    desired = {'Lab_01': '10.0.0.1:3128', 'Lab_02': '10.0.0.2:3128', 'Lab_03': '10.0.0.2:3128', 'Lab_04': ''}
    pc = PC(fleet, answers={
        'proxy Lab_02 Lab_03 10.0.0.2:3128': (0, [{'name': 'Lab_02', 'ok': True, 'error': None},
                                                  {'name': 'Lab_03', 'ok': True, 'error': None}]),
        'proxy --clear Lab_04': (0, {'name': 'Lab_04', 'proxy': ''}),
    })
    result = run(Proxy, pc, {'proxies': desired})
    assert sorted(pc.commands()) == ['proxy --clear Lab_04', 'proxy Lab_02 Lab_03 10.0.0.2:3128']
    assert result['changed'] is True
    assert result['proxies_saved'] == {'Lab_02': '10.0.0.2:3128', 'Lab_03': '10.0.0.2:3128', 'Lab_04': ''}
    assert result['unchanged'] == ['Lab_01']
    same = PC([device('Lab_01', proxy='10.0.0.1:3128')])
    result = run(Proxy, same, {'proxies': {'Lab_01': ' 10.0.0.1:3128 '}})
    assert result['changed'] is False and same.commands() == []
    checked = PC(fleet)
    result = run(Proxy, checked, {'proxies': desired}, check_mode=True)
    assert result['changed'] is True and checked.commands() == []


BERLIN = {'latitude': 52.52, 'longitude': 13.405, 'altitude': None, 'timezone': 'Europe/Berlin', 'network_speed': 'lte',
          'network_latency': 'lte'}


@pytest.mark.parametrize('args, saved, differs', [
    ({'location': '52.52,13.405', 'timezone': 'Europe/Berlin', 'network': 'lte'}, BERLIN, False),
    ({'timezone': 'Europe/Berlin'}, BERLIN, False),
    ({'location': '52.52,13.405,30'}, BERLIN, True),
    ({'network': 'edge/gprs'}, BERLIN, True),
    ({'network': 'full'}, None, False),
    ({'network': 'none'}, None, False),
    ({'timezone': 'Europe/Berlin'}, None, True),
    ({'clear': True}, None, False),
    ({'clear': True}, BERLIN, True),
    ({'clear': True, 'timezone': 'Europe/Berlin'}, dict(BERLIN, network_speed='full', network_latency='none'), True),
])
def test_a_place_is_saved_only_where_it_differs(args, saved, differs):
    words = 'place ' + ' '.join('--%s %s' % (key, value) for key, value in args.items() if key != 'clear')
    words = (words + (' --clear' if args.get('clear') else '')).replace('  ', ' ').strip() + ' Lab_01'
    pc = PC([device('Lab_01', place=saved)], answers={words: (0, {'name': 'Lab_01', 'place': None, 'applied': False})})
    result = run(Place, pc, dict(args, names=['Lab_01']))
    assert pc.commands() == ([words] if differs else [])
    assert result['changed'] is differs
