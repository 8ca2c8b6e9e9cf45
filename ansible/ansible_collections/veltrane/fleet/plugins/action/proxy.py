# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.proxy: each device's saved proxy as desired; only those
that differ are saved."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import VeltraneAction, device_rows


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = {'proxies': {'type': 'dict', 'required': True}}

    def act(self, args):
        desired = {str(name): str(proxy or '').strip() for name, proxy in args['proxies'].items()}
        devices = self.devices()[0]
        saved = {device['name']: device['proxy'] for device in devices}
        # A name the PC lacks goes to veltrane-cli, which says so.
        differing = {name: proxy for name, proxy in desired.items() if saved.get(name) != proxy}
        result = {'unchanged': sorted(set(desired) - set(differing)), 'device_errors': []}
        if self.check_mode or not differing:
            result.update(changed=bool(differing), proxies_saved=differing,
                          msg=self.told(differing, 'Would save') if differing else 'Every proxy is as desired.')
            return result
        # One call for each proxy: veltrane-cli saves one proxy for many devices.
        by_proxy = {}
        for name, proxy in sorted(differing.items()):
            by_proxy.setdefault(proxy, []).append(name)
        done = {}
        for proxy, names in by_proxy.items():
            words = ['proxy', '--clear'] + names if not proxy else ['proxy'] + names + [proxy]
            for row in device_rows(self.cli(*words), names):
                if row['ok']:
                    done[row['name']] = proxy
                else:
                    result['device_errors'].append({'name': row['name'], 'error': row['error']})
        result.update(changed=bool(done), proxies_saved=done)
        if result['device_errors']:
            result.update(failed=True, msg=' '.join(entry['error'] for entry in result['device_errors']))
        else:
            result['msg'] = self.told(done, 'Saved')
        return result

    @staticmethod
    def told(proxies, verb):
        return '%s %s.' % (verb, ', '.join('%s for %s' % (proxy or 'no proxy', name) for name, proxy in sorted(proxies.items())))
