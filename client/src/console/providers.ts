// Providers whose API keys the keys screen keeps, and the agent CLIs a key can be handed to.

export const PROVIDERS = [
  { id: 'deepseek', labelKey: 'keys.provider.deepseek' },
  { id: 'openrouter', labelKey: 'keys.provider.openrouter' },
  { id: 'anthropic', labelKey: 'keys.provider.anthropic' },
  { id: 'google', labelKey: 'keys.provider.google' },
] as const;
export type ProviderId = (typeof PROVIDERS)[number]['id'];

export const AGENT_CLIS = [
  { id: 'kimi', labelKey: 'keys.cli_kimi' },
  { id: 'claude', labelKey: 'keys.cli_claude' },
] as const;
export type AgentCliId = (typeof AGENT_CLIS)[number]['id'];

export const APPLY_SETTLE_MS = 1_500;

/** Vault entry that holds a provider's key. */
export function vaultEntryName(provider: ProviderId): string {
  return `api-key-${provider}`;
}

/** The only message that carries a key: exactly these four fields. */
export function applyProviderMessage(cli: AgentCliId, provider: ProviderId, apiKey: string) {
  return { type: 'apply_provider', cli, provider, apiKey };
}
