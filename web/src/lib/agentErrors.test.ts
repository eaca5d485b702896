import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { tr } from '@/i18n/tr';
import { en } from '@/i18n/en';
import { AGENT_ERROR_TEXTS, agentErrorText } from './agentErrors';

const AGENT_SOURCES = resolve(__dirname, '../../../src');

function sourcesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourcesUnder(path);
    return /\.(cpp|hpp)$/.test(name) ? [path] : [];
  });
}

/**
 * The codes the agent's command bodies answer with: a failure with a code of its own, a named code
 * constant, and the fallback of a backend reply. Where the interface reads them: commands, and the
 * store, family and update modules whose texts the commands pass on.
 */
function agentCodes(): Set<string> {
  const codes = new Set<string>();
  const code = '([a-z]+(?:_[a-z0-9]+)*)';
  const patterns = [
    new RegExp(`\\bfail\\("${code}"\\)`, 'g'),
    new RegExp(`constexpr const char\\* k\\w+ = "${code}"`, 'g'),
    new RegExp(`success_reply\\([^,]+, "${code}"\\)`, 'g'),
  ];
  for (const area of ['commands', 'store', 'family', 'update']) {
    for (const file of sourcesUnder(join(AGENT_SOURCES, area))) {
      const text = readFileSync(file, 'utf8');
      // Outside the command bodies only the named code constants speak to the interface; a named
      // constant of one word is a status for the backend ("executed"), not a code.
      for (const pattern of area === 'commands' ? patterns : patterns.slice(1, 2)) {
        for (const match of text.matchAll(pattern)) if (pattern !== patterns[1] || match[1].includes('_')) codes.add(match[1]);
      }
    }
  }
  return codes;
}

function lookup(tree: unknown, key: string): unknown {
  return key.split('.').reduce<unknown>((node, name) => (node as Record<string, unknown> | undefined)?.[name], tree);
}

describe('agent error codes', () => {
  it("every code of the agent's sources has words in both languages", () => {
    const codes = agentCodes();
    // The walk itself finds what it must: codes from the bodies, the constants and a reply's fallback.
    for (const known of ['parent_auth_required', 'invalid_secret_answer', 'request_not_pending', 'not_paired', 'usage_history_failed']) {
      expect(codes, known).toContain(known);
    }
    expect([...codes].filter((found) => !Object.hasOwn(AGENT_ERROR_TEXTS, found))).toEqual([]);
    for (const [found, key] of Object.entries(AGENT_ERROR_TEXTS)) {
      for (const [lang, tree] of [['tr', tr], ['en', en]] as const) {
        const text = lookup(tree, key);
        expect(typeof text === 'string' && text.trim() !== '', `${found} -> ${key} in ${lang}`).toBe(true);
      }
    }
  });

  it.each([
    ['en', 'invalid_secret_answer', "The answer can't be empty."],
    ['tr', 'invalid_pin_length', 'PIN tam olarak 6 haneli olmalıdır'],
    ['en', 'pin_locked:90', 'Too many wrong tries. Try again in 90 seconds.'],
    ['en', 'Supabase error: API error: {"message":"request_not_pending"}', 'Your parent just answered your request.'],
    ['en', 'Database error: database is locked', 'Something went sideways. Want to try again?'],
    ['en', 'invalid_pin_length_and_more', 'Something went sideways. Want to try again?'],
  ])('in %s, %j reads %j', (lang, error, words) => {
    applyLanguage(lang);
    expect(agentErrorText(error)).toBe(words);
  });
});
