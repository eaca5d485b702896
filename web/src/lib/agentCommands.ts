/**
 * The commands and events of the agent with their arguments, replies and payloads, all generated
 * from the agent's command map (agentContract.generated.ts, `make command-map`): a name the agent
 * lacks, an argument of the wrong type or a reply read as something the agent never sends does not
 * compile. Components and stores call the api module of their feature, which calls the bridge.
 */
import type { AgentEvents, CommandArgs, CommandReplies } from './agentContract.generated';

export type CommandName = keyof CommandArgs & keyof CommandReplies;

type OptionalKeys<S> = { [K in keyof S]-?: undefined extends S[K] ? K : never }[keyof S];
type RequiredKeys<S> = Exclude<keyof S, OptionalKeys<S>>;

/** The argument object of a command, with its optional keys optional. */
export type ArgsOf<N extends CommandName> = CommandArgs[N];

/** The rest parameters of a call: none without arguments, optional when none is required. */
export type ArgsParam<N extends CommandName> = [keyof ArgsOf<N>] extends [never]
  ? []
  : [RequiredKeys<ArgsOf<N>>] extends [never]
    ? [args?: ArgsOf<N>]
    : [args: ArgsOf<N>];

export type ReplyOf<N extends CommandName> = CommandReplies[N];

export type EventName = keyof AgentEvents;
export type PayloadOf<E extends EventName> = AgentEvents[E];
