/**
 * The program under test in its real window, driven through WebKitWebDriver.
 *
 * Each `Agent` owns a fresh temporary home (HOME and the XDG folders) and one driver started with
 * that environment, so the program the driver launches keeps its store, logs and web storage
 * there. `restart` ends the session (which ends the program) and starts a new one in the same home.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { closeSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Capabilities, Key, until, WebDriver, type WebElement } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { settings } from './settings';

/**
 * How long a condition on the page may take before a test fails: generous, for a loaded two-core
 * machine running other suites beside (a condition that holds is seen within one poll).
 */
export const DEADLINE_MS = 30_000;
/** How long a process (the driver, the program with its web view) may take to start or end. */
export const START_DEADLINE_MS = 60_000;
const POLL_MS = 50;
/** The driver's and the program's standard output and error, in the agent's home. */
const OUTPUT_FILE = 'program-output.txt';

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** Polls `probe` until it answers a truthy value or the deadline passes. */
export async function eventually<T>(what: string, probe: () => Promise<T> | T, deadlineMs = DEADLINE_MS): Promise<NonNullable<T>> {
  const deadline = Date.now() + deadlineMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value as NonNullable<T>;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

function makeHome(): string {
  const root = mkdtempSync(join(tmpdir(), 'holvanta-e2e-'));
  for (const dir of ['home', 'config', 'data', 'cache', 'state', 'run']) mkdirSync(join(root, dir), { mode: 0o700 });
  return root;
}

function homeEnv(root: string, extra: Record<string, string>): NodeJS.ProcessEnv {
  return {
    ...process.env,
    ...extra,
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_STATE_HOME: join(root, 'state'),
    XDG_RUNTIME_DIR: join(root, 'run'),
  };
}

function findFiles(dir: string, match: (name: string) => boolean): string[] {
  const out: string[] = [];
  let entries: string[];
  try {
    entries = readdirSync(dir);
  } catch {
    return out;
  }
  for (const name of entries) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...findFiles(path, match));
    else if (match(name)) out.push(path);
  }
  return out;
}

function childrenOf(pid: number | undefined): number[] {
  if (pid === undefined) return [];
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function killQuietly(pid: number): void {
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    /* already gone */
  }
}

export class Agent {
  private session: WebDriver | null = null;
  private shots = 0;

  private constructor(
    readonly root: string,
    private readonly driverProcess: ChildProcess,
    private readonly driverUrl: string,
    private readonly program: string,
  ) {}

  /**
   * `env` reaches the program beside its home. `ownCopy` runs a copy of the program kept in the
   * home, for a program that may replace its own file (an update it finds and installs).
   */
  static async start(options: { env?: Record<string, string>; ownCopy?: boolean } = {}): Promise<Agent> {
    const root = makeHome();
    let program = settings().program;
    if (options.ownCopy) {
      const copy = join(root, 'holvanta');
      copyFileSync(program, copy);
      program = copy;
    }
    const port = await freePort();
    // The program inherits the driver's output: many of its lines ("[Sync]", "[Startup]") go only
    // to standard output, and a failure report wants them.
    const output = openSync(join(root, OUTPUT_FILE), 'a');
    const driver = spawn(settings().webDriver, [`--port=${port}`], { env: homeEnv(root, options.env ?? {}), stdio: ['ignore', output, output] });
    closeSync(output);
    const url = `http://127.0.0.1:${port}`;
    await eventually('WebKitWebDriver to answer', async () => (await fetch(`${url}/status`)).ok, START_DEADLINE_MS);
    const agent = new Agent(root, driver, url, program);
    await agent.open();
    return agent;
  }

  get driver(): WebDriver {
    if (!this.session) throw new Error('no session');
    return this.session;
  }

  /** Starts the program in a new session and waits for its interface. */
  async open(): Promise<void> {
    const capabilities = new Capabilities();
    capabilities.set('webkitgtk:browserOptions', { binary: this.program, args: ['--automation'] });
    // The expiry screen refuses to be left by a reload; a test reloads it on purpose.
    capabilities.set('unhandledPromptBehavior', 'accept');
    // No browser name: the driver launches our program, which names itself to the session.
    this.session = WebDriver.createSession(new Executor(new HttpClient(this.driverUrl)), capabilities);
    await this.session.getSession();
    await this.session.manage().setTimeouts({ script: DEADLINE_MS });
    await eventually(
      'the interface to start',
      async () => (await this.path()) !== '/index.html' && (await this.hasRoot()),
      START_DEADLINE_MS,
    );
  }

  /** Ends the program (the session's end closes window "main") and starts it again in the same home. */
  async restart(): Promise<void> {
    await this.close();
    await this.open();
  }

  async close(): Promise<void> {
    const session = this.session;
    this.session = null;
    if (session) await session.quit().catch(() => undefined);
  }

  async stop(): Promise<void> {
    await this.close();
    // A program the driver could not end (or a driver that died) must not outlive the suite.
    const children = childrenOf(this.driverProcess.pid);
    for (const pid of children) killQuietly(pid);
    this.driverProcess.kill('SIGTERM');
    // The program's web helpers write their caches into the home until they are gone.
    await eventually('the program to end', () => children.every((pid) => !existsSync(`/proc/${pid}`)), START_DEADLINE_MS).catch(() => undefined);
    try {
      rmSync(this.root, { recursive: true, force: true, maxRetries: 10 });
    } catch (error) {
      console.warn(`[e2e] could not remove ${this.root}: ${String(error)}`);
    }
  }

  /** The program the driver started (the agent process), while it runs. */
  programPid(): number | undefined {
    return childrenOf(this.driverProcess.pid).find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === this.program;
      } catch {
        return false;
      }
    });
  }

  private async hasRoot(): Promise<boolean> {
    return this.driver.executeScript<boolean>('return !!document.querySelector("#root > *")');
  }

  async path(): Promise<string> {
    return this.driver.executeScript<string>('return location.pathname');
  }

  async waitForPath(path: string, deadlineMs = DEADLINE_MS): Promise<void> {
    await eventually(`path ${path}`, async () => (await this.path()) === path, deadlineMs).catch(async (error: unknown) => {
      throw new Error(`${String(error)} (the page is at ${await this.path()})`);
    });
  }

  /** The first visible element whose text is exactly `text` (or contains it, when `partial`). */
  async byText(text: string, options: { partial?: boolean; deadlineMs?: number } = {}): Promise<WebElement> {
    const literal = text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;
    const predicate = options.partial ? `contains(normalize-space(.), ${literal})` : `normalize-space(.)=${literal}`;
    const xpath = `//*[${predicate} and not(.//*[${predicate}])]`;
    return eventually(
      `text "${text}"`,
      async () => {
        for (const element of await this.driver.findElements(By.xpath(xpath))) if (await element.isDisplayed()) return element;
        return null;
      },
      options.deadlineMs,
    );
  }

  async css(selector: string): Promise<WebElement> {
    return eventually(`element ${selector}`, async () => {
      for (const element of await this.driver.findElements(By.css(selector))) if (await element.isDisplayed()) return element;
      return null;
    });
  }

  /** Clicks the button (or any element) showing `text`. */
  async click(text: string): Promise<void> {
    await this.dialogsStill();
    // The element is looked up again on every try: a page that renders anew replaces it, and a
    // dialog that is still closing lies over it for a moment; a person would wait for both.
    await eventually(`"${text}" to be enabled and take the click`, async () => {
      const element = await this.byText(text);
      const button = await element.findElements(By.xpath('ancestor-or-self::button[1]'));
      if (button.length > 0 && !(await button[0].isEnabled())) return null;
      await element.click();
      return true;
    });
  }

  async type(selector: string, text: string): Promise<void> {
    const element = await this.css(selector);
    // WebDriver's clear() sets the value behind React's back; a person selects and deletes.
    await element.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await eventually(`${selector} to be empty`, async () => (await element.getAttribute('value')) === '');
    await element.sendKeys(text);
  }

  async pressEnter(selector: string): Promise<void> {
    await (await this.css(selector)).sendKeys(Key.ENTER);
  }

  /** Types digits into the visible PIN input, box by box, as a person would. */
  async typePin(digits: string): Promise<void> {
    // The page moves the focus to the first box after it renders; keys sent before that are lost.
    const focusInPin = () =>
      this.driver.executeScript<boolean>('return !!document.activeElement && document.activeElement.matches(".pin-input input")');
    await eventually('the focus in a PIN box', focusInPin);
    // A page that has just been navigated to can still render its input anew once: type into the
    // boxes that stay.
    await this.settled();
    await eventually('the focus in a PIN box', focusInPin);
    for (const digit of digits) {
      await eventually(`digit ${digit} to reach a PIN box`, async () => {
        await (await this.driver.switchTo().activeElement()).sendKeys(digit);
        return true;
      });
    }
  }

  /** Waits until the PIN boxes are empty again (a wrong PIN empties them). */
  async eventuallyPinEmpty(): Promise<void> {
    await eventually('the PIN boxes to empty', async () =>
      this.driver.executeScript<boolean>(
        'return [...document.querySelectorAll(".pin-input input")].every((b) => b.value === "" && !b.disabled)',
      ),
    );
  }

  /** Calls an agent command through the page's bridge (for arranging what a test starts from). */
  async invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    // The driver cannot carry a rejection's value back, so the answer travels as {ok} or {error}.
    const answer = await this.driver.executeScript<{ ok?: T; error?: string }>(
      `return window.webkit.messageHandlers.holvanta.postMessage({cmd: arguments[0], args: arguments[1]})
         .then((ok) => ({ ok }), (e) => ({ error: String(e && e.message ? e.message : e) }))`,
      cmd,
      args,
    );
    if (answer.error !== undefined) throw new Error(`${cmd}: ${answer.error}`);
    return answer.ok as T;
  }

  /**
   * Waits until no dialog is zooming in or out. A dialog grows from the point clicked to open it,
   * so a click aimed at one of its buttons while it grows lands on the mask beside it.
   */
  async dialogsStill(): Promise<void> {
    await eventually('the dialogs to stop moving', () =>
      this.driver.executeScript<boolean>('return !document.querySelector(\'.ant-modal[class*="ant-zoom-"]\')'),
    );
  }

  /** Waits until the page has painted what it shows now. */
  async settled(): Promise<void> {
    await this.driver.executeScript(
      'return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null))))',
    );
  }

  /**
   * The elements of the page that carry a title attribute, which the window's toolkit shows as a
   * black tooltip of its own beside the page's; a page should have none.
   */
  async titledElements(): Promise<string[]> {
    return this.driver.executeScript<string[]>(
      `return [...document.querySelectorAll('[title]')].filter((e) => e.getAttribute('title') !== '').map((e) => e.outerHTML.slice(0, 120))`,
    );
  }

  /** Writes a screenshot of the window to the output folder and answers its path. */
  async screenshot(name: string): Promise<string> {
    await this.settled();
    const dir = settings().outDir;
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${name}.png`);
    // Without compositing the engine answers a screenshot after the view's next paint, and a page
    // at rest (the lock screen) never paints again: an invisible pixel changes until it is taken.
    await this.driver.executeScript(`
      const dot = document.createElement('div');
      dot.id = 'e2e-paint-nudge';
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
      document.body.append(dot);
      let flip = false;
      window.__e2ePaintNudge = setInterval(() => {
        flip = !flip;
        dot.style.backgroundColor = flip ? 'rgba(255, 255, 255, 0)' : 'rgba(0, 0, 0, 0)';
      }, 50);`);
    try {
      writeFileSync(file, await this.driver.takeScreenshot(), 'base64');
    } finally {
      await this.driver.executeScript('clearInterval(window.__e2ePaintNudge); document.getElementById("e2e-paint-nudge")?.remove()');
    }
    return file;
  }

  /** The failure report: a screenshot of the page and the end of the agent's log. */
  async failureReport(test: string): Promise<string> {
    let shot: string;
    try {
      shot = await this.screenshot(`FAILED-${test.replace(/[^\w-]+/g, '_')}-${++this.shots}`);
    } catch (error) {
      shot = `(screenshot failed: ${String(error)})`;
    }
    return `screenshot: ${shot}\nagent log (last lines):\n${this.logTail(40)}\nagent output (last lines):\n${this.outputTail(40)}`;
  }

  outputTail(lines: number): string {
    try {
      return readFileSync(join(this.root, OUTPUT_FILE), 'utf8').split('\n').slice(-lines).join('\n');
    } catch {
      return '(none)';
    }
  }

  logText(): string {
    return findFiles(this.root, (name) => name.startsWith('holvanta') && name.endsWith('.log'))
      .map((file) => readFileSync(file, 'utf8'))
      .join('\n');
  }

  logTail(lines: number): string {
    return this.logText().split('\n').slice(-lines).join('\n');
  }

  async waitForLog(text: string): Promise<void> {
    await eventually(`"${text}" in the agent's log or output`, () => this.logText().includes(text) || this.outputTail(Infinity).includes(text));
  }

  /**
   * Starts the interface again from the program's start page, so that it routes from the agent's
   * state as it is now (a refresh would stay on the page it was on).
   */
  async reload(): Promise<void> {
    await this.driver.executeScript('location.assign(location.origin + "/index.html")');
    await eventually(
      'the interface to start',
      async () => (await this.path()) !== '/index.html' && (await this.hasRoot()),
      START_DEADLINE_MS,
    );
  }

  async until(condition: Parameters<WebDriver['wait']>[0]): Promise<void> {
    await this.driver.wait(condition, DEADLINE_MS);
  }
}

export { By, Key, until };
