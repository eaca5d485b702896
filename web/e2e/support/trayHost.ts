/**
 * A desktop's tray for the program under test: a private session bus with a StatusNotifier watcher
 * (python3-dbusmock), so that the program's tray icon registers there and exports its menu over
 * D-Bus, and `choose` clicks a menu item the way a desktop's panel does.
 */
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { START_DEADLINE_MS, eventually } from './agent';

const run = promisify(execFile);
const ITEM_PATH = '/org/ayatana/NotificationItem/com_quarnivel_holvanta';
const WATCHER = ['org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', 'org.kde.StatusNotifierWatcher'] as const;

function ended(child: ChildProcess): boolean {
  return child.exitCode !== null || child.signalCode !== null;
}

export class TrayHost {
  private constructor(
    private readonly bus: ChildProcess,
    private readonly watcher: ChildProcess,
    readonly address: string,
  ) {}

  static async start(): Promise<TrayHost> {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const address = await new Promise<string>((resolve, reject) => {
      createInterface({ input: bus.stdout! }).once('line', resolve);
      bus.once('exit', () => reject(new Error('dbus-daemon ended before it printed its address')));
    });
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
    // Debian's python, where python3-dbusmock lives, whatever python comes first on PATH.
    const watcher = spawn('/usr/bin/python3', ['-m', 'dbusmock', ...WATCHER], { env, stdio: 'ignore' });
    const host = new TrayHost(bus, watcher, address);
    const gdbus = (...args: string[]) => host.gdbus(...args);
    await eventually(
      'the StatusNotifier watcher on the bus',
      async () => (await gdbus('call', '--session', '-d', 'org.freedesktop.DBus', '-o', '/org/freedesktop/DBus', '-m', 'org.freedesktop.DBus.NameHasOwner', WATCHER[0])).includes('true'),
      START_DEADLINE_MS,
    );
    const mock = ['call', '--session', '-d', WATCHER[0], '-o', WATCHER[1], '-m'];
    await gdbus(...mock, 'org.freedesktop.DBus.Mock.AddMethod', '', 'RegisterStatusNotifierItem', 's', '', '');
    await gdbus(...mock, 'org.freedesktop.DBus.Mock.AddProperties', '', "{'IsStatusNotifierHostRegistered': <true>, 'ProtocolVersion': <0>, 'RegisteredStatusNotifierItems': <@as []>}");
    return host;
  }

  /** What the program under test needs to find this tray. */
  env(): Record<string, string> {
    return { DBUS_SESSION_BUS_ADDRESS: this.address };
  }

  private async gdbus(...args: string[]): Promise<string> {
    const { stdout } = await run('gdbus', args, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.address } });
    return stdout;
  }

  /** Clicks the program's tray menu item labelled `label`, once the program has exported its menu. */
  async choose(label: string): Promise<void> {
    const { owner, menu, id } = await eventually(`the tray menu item "${label}"`, async () => {
      const names = await this.gdbus('call', '--session', '-d', 'org.freedesktop.DBus', '-o', '/org/freedesktop/DBus', '-m', 'org.freedesktop.DBus.ListNames');
      for (const name of names.match(/:\d+\.\d+/g) ?? []) {
        let menuPath: string;
        try {
          const reply = await this.gdbus('call', '--session', '-d', name, '-o', ITEM_PATH, '-m', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu');
          menuPath = /objectpath '([^']+)'/.exec(reply)?.[1] ?? '';
        } catch {
          continue;
        }
        const layout = await this.gdbus('call', '--session', '-d', name, '-o', menuPath, '-m', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
        for (const match of layout.matchAll(/\((\d+), \{([^}]*)\}/g)) {
          if (match[2].includes(`'label': <'${label}'>`)) return { owner: name, menu: menuPath, id: match[1] };
        }
      }
      return null;
    });
    await this.gdbus('call', '--session', '-d', owner, '-o', menu, '-m', 'com.canonical.dbusmenu.Event', id, 'clicked', '<int32 0>', '0');
  }

  async stop(): Promise<void> {
    for (const child of [this.watcher, this.bus]) {
      if (!ended(child)) child.kill('SIGTERM');
    }
    await eventually('the tray host to end', () => ended(this.watcher) && ended(this.bus), START_DEADLINE_MS).catch(() => undefined);
  }
}
