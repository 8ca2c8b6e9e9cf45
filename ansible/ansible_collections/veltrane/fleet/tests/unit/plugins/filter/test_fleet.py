# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""The fleet view: devices keyed by PC and name, the PCs that did not answer,
and proxies shared across PCs."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.filter.fleet import fleet_view, shared_proxies, shared_proxy_lines


def listing(*devices):
    return {'listing': {'changed': False, 'devices': list(devices), 'pc_time': '2026-01-02 03:04:05.000000',
                        'answered_at': '2026-01-02T02:04:05+00:00', 'cli_version': '0.1.0'}}


def row(name, serial='emulator-5554', proxy=''):
    return {'name': name, 'serial': serial, 'proxy': proxy, 'state': 'Running'}


HOSTVARS = {
    'pc1': listing(row('Lab_01', proxy='10.8.0.3:3128'), row('Lab_02', 'emulator-5556', proxy='10.8.0.4:3128')),
    'pc2': listing(row('Lab_01', proxy='10.8.0.3:3128'), row('Lab_05', 'emulator-5556', proxy='10.8.0.4:3128')),
    'pc3': {'listing': {'unreachable': True, 'msg': 'Failed to connect to the host via ssh: Connection refused'}},
    'pc4': {'listing': {'failed': True, 'msg': 'The adb server did not answer “host:devices” within 15 seconds.'}},
    'pc5': listing(row('Solo_01', proxy='10.8.0.9:3128'), row('Solo_02', proxy='10.8.0.9:3128'),
                   row('Local_01', proxy='127.0.0.1:3128'), row('Local_02', proxy='[::1]:8080')),
    'pc7': listing(row('Local_01', proxy='127.0.0.1:3128'), row('Local_02', proxy='[::1]:8080'),
                   row('Local_03', proxy='localhost:3128')),
    'pc6': {},
}


def test_devices_are_keyed_by_pc_and_name():
    view = fleet_view(['pc1', 'pc2', 'pc3', 'pc4', 'pc5', 'pc6'], HOSTVARS)
    assert sorted(view['pcs']) == ['pc1', 'pc2', 'pc5']
    # The same name and serial on two PCs are two devices.
    assert view['pcs']['pc1']['devices']['Lab_01']['serial'] == view['pcs']['pc2']['devices']['Lab_01']['serial']
    assert view['pcs']['pc1']['time'] == '2026-01-02 03:04:05.000000'
    assert view['not_answering'] == {
        'pc3': {'message': 'Failed to connect to the host via ssh: Connection refused', 'unreachable': True},
        'pc4': {'message': 'The adb server did not answer “host:devices” within 15 seconds.', 'unreachable': False},
        'pc6': {'message': 'The PC gave no listing: its play ended before it.', 'unreachable': False},
    }


def test_only_proxies_shared_across_pcs_are_told():
    # A proxy on the PC itself (127.0.0.1, ::1, localhost) is another one on each PC.
    shared = shared_proxies(fleet_view(['pc1', 'pc2', 'pc5', 'pc7'], HOSTVARS))
    assert shared == [
        {'proxy': '10.8.0.3:3128', 'devices': [{'pc': 'pc1', 'name': 'Lab_01'}, {'pc': 'pc2', 'name': 'Lab_01'}]},
        {'proxy': '10.8.0.4:3128', 'devices': [{'pc': 'pc1', 'name': 'Lab_02'}, {'pc': 'pc2', 'name': 'Lab_05'}]},
    ]
    assert shared_proxy_lines(shared)[0] == '10.8.0.3:3128 is the proxy of pc1/Lab_01 and pc2/Lab_01.'
