/** The fake backend program on the port the interface under test has built in. */
import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { START_DEADLINE_MS } from './agent';
import { settings } from './settings';

export class FakeBackend {
  private constructor(
    private readonly process: ChildProcess,
    readonly url: string,
  ) {}

  static async start(): Promise<FakeBackend> {
    const { fakeBackend, backendPort } = settings();
    const child = spawn(fakeBackend, ['--port', String(backendPort)], { stdio: ['pipe', 'pipe', 'inherit'] });
    const url = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`the fake backend did not start within ${START_DEADLINE_MS / 1000} s`)),
        START_DEADLINE_MS,
      );
      child.once('exit', (code) => reject(new Error(`the fake backend ended with ${code}`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
        const match = /^listening (\S+)/.exec(line);
        if (match) {
          clearTimeout(timer);
          resolve(match[1]);
        }
      });
    });
    return new FakeBackend(child, url);
  }

  private async control(route: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${this.url}/__fake/${route}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`fake backend ${route}: ${response.status} ${await response.text()}`);
    return response.json();
  }

  addPairingCode(code: string, grant: { familyId?: string; profileId?: string; childName?: string } = {}) {
    return this.control('pairing_codes', {
      code,
      family_id: grant.familyId ?? 'family-1',
      ...(grant.profileId ? { profile_id: grant.profileId } : {}),
      ...(grant.childName ? { child_name: grant.childName } : {}),
    });
  }

  /** Answers `path` with a fixed reply (`times` requests, or forever). */
  script(path: string, reply: { status?: number; body?: unknown; times?: number }) {
    return this.control('script', {
      path,
      status: reply.status ?? 200,
      body: typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body ?? null),
      times: reply.times ?? -1,
    });
  }

  addProfile(id: string, name: string, familyId = 'family-1') {
    return this.control('profile', { id, name, family_id: familyId, role: 'child' });
  }

  setChildSettings(childId: string, settings: Record<string, unknown>) {
    return this.control('child_settings', { child_id: childId, settings });
  }

  answerTimeRequest(id: string, status: 'approved' | 'rejected') {
    return this.control('answer_time_request', { id, status });
  }

  /** A message the parent writes in the family account to a child. */
  sendMessage(childId: string, body: string, parentName?: string) {
    return this.control('message', { child_id: childId, body, ...(parentName ? { parent_name: parentName } : {}) });
  }

  async table<T = Record<string, unknown>>(name: string): Promise<T[]> {
    return (await this.control('table', { name })) as T[];
  }

  ring(kind: string) {
    return this.control('ring', { kind });
  }

  async requests(): Promise<Array<{ method: string; target: string; body: string }>> {
    return (await this.control('requests')) as Array<{ method: string; target: string; body: string }>;
  }

  async state(): Promise<{ devices: Array<{ id: string; family_id: string }>; notifications: Array<{ type: string }> }> {
    return (await this.control('state')) as never;
  }

  stop(): void {
    this.process.stdin?.end();
    this.process.kill('SIGTERM');
  }
}
