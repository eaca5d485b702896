/**
 * The fake backend program: the one on the port the interface under test has built in, or an update
 * feed of its own over HTTPS that announces a signed release.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { createInterface } from 'node:readline';
import { START_DEADLINE_MS, eventually } from './agent';
import { settings } from './settings';

export interface UpdateRelease {
  version: string;
  notes: string;
}

/** Where a program takes its updates from, as the feed printed it. */
export interface UpdateFeed {
  endpoint: string;
  publicKey: string;
  caFile: string;
}

/** The environment that points the test builds of the program at `feed` (their update source reads it). */
export function updateSourceEnv(feed: UpdateFeed): Record<string, string> {
  return {
    HOLVANTA_TEST_UPDATE_ENDPOINT: feed.endpoint,
    HOLVANTA_TEST_UPDATE_KEY: feed.publicKey,
    HOLVANTA_TEST_UPDATE_CA: feed.caFile,
  };
}

/** Answers of the fake over HTTPS, trusting only its test authority. */
function sendTrusting(ca: Buffer, url: string, method: string, body?: string): Promise<{ status: number; text: string }> {
  return new Promise((resolve, reject) => {
    const call = request(url, { method, ca, headers: { 'content-type': 'application/json' } }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk: string) => (text += chunk));
      response.on('end', () => resolve({ status: response.statusCode ?? 0, text }));
    });
    call.on('error', reject);
    call.end(body);
  });
}

export class FakeBackend {
  private constructor(
    private readonly process: ChildProcess,
    readonly url: string,
    /** Set when the program is an update feed. */
    readonly feed: UpdateFeed | null,
    private readonly ca: Buffer | null,
  ) {}

  /** The backend on the port the interface under test has built in, or, given a release, an update feed. */
  static async start(options: { updateRelease?: UpdateRelease } = {}): Promise<FakeBackend> {
    const { fakeBackend, backendPort } = settings();
    const release = options.updateRelease;
    const args = release ? ['--update-release', release.version, release.notes] : ['--port', String(backendPort)];
    const child = spawn(fakeBackend, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    // What it prints before "listening": "update-feed {url}", "update-key {key}", "update-ca {file}".
    const printed = new Map<string, string>();
    const url = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`the fake backend did not start within ${START_DEADLINE_MS / 1000} s`)),
        START_DEADLINE_MS,
      );
      child.once('exit', (code) => reject(new Error(`the fake backend ended with ${code}`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
        const match = /^(listening|update-feed|update-key|update-ca) (\S+)/.exec(line);
        if (!match) return;
        printed.set(match[1], match[2]);
        if (match[1] === 'listening') {
          clearTimeout(timer);
          resolve(match[2]);
        }
      });
    });
    if (!release) return new FakeBackend(child, url, null, null);
    const feed = { endpoint: printed.get('update-feed')!, publicKey: printed.get('update-key')!, caFile: printed.get('update-ca')! };
    return new FakeBackend(child, url, feed, readFileSync(feed.caFile));
  }

  /** The JSON answer to `path`, over HTTPS trusting the update feed's authority when it is one. */
  private async call(path: string, body?: unknown): Promise<unknown> {
    const url = `${this.url}${path}`;
    const method = body === undefined ? 'GET' : 'POST';
    const text = body === undefined ? undefined : JSON.stringify(body);
    let answer: { status: number; text: string };
    if (this.ca) {
      answer = await sendTrusting(this.ca, url, method, text);
    } else {
      const response = await fetch(url, { method, headers: { 'content-type': 'application/json' }, body: text });
      answer = { status: response.status, text: await response.text() };
    }
    if (answer.status < 200 || answer.status > 299) throw new Error(`fake backend ${path}: ${answer.status} ${answer.text}`);
    return JSON.parse(answer.text);
  }

  private control(route: string, body?: unknown): Promise<unknown> {
    return this.call(`/__fake/${route}`, body);
  }

  /**
   * The update feed announces its release as `version` from now on; the signature still names the
   * version it was started with, which does for a check and never for an install.
   */
  async announce(version: string): Promise<void> {
    if (!this.feed) throw new Error('not an update feed');
    const path = new URL(this.feed.endpoint).pathname;
    const served = (await this.call(path)) as Record<string, unknown>;
    await this.script(path, { body: { ...served, version }, replace: true });
  }

  addPairingCode(code: string, grant: { familyId?: string; profileId?: string; childName?: string } = {}) {
    return this.control('pairing_codes', {
      code,
      family_id: grant.familyId ?? 'family-1',
      ...(grant.profileId ? { profile_id: grant.profileId } : {}),
      ...(grant.childName ? { child_name: grant.childName } : {}),
    });
  }

  /**
   * Answers `path` with a fixed reply (`times` requests, or forever) once the replies scripted
   * before have had their turns, or at once, dropping them, with `replace`.
   */
  script(path: string, reply: { status?: number; body?: unknown; times?: number; replace?: boolean }) {
    return this.control('script', {
      path,
      status: reply.status ?? 200,
      body: typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body ?? null),
      times: reply.times ?? -1,
      replace: reply.replace ?? false,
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

  /** Ends the program through the end of its input, so that it removes what it made (an update feed's keys). */
  async stop(): Promise<void> {
    const ended = () => this.process.exitCode !== null || this.process.signalCode !== null;
    this.process.stdin?.end();
    await eventually('the fake backend to end', ended, START_DEADLINE_MS).catch(() => this.process.kill('SIGKILL'));
  }
}
