// The message catalog: every user-visible text of the screens, by key, in Brazilian Portuguese
// (the base locale and the fallback), English and Simplified Chinese. Texts may hold {{name}}
// placeholders. The locale follows the browser's language at start-up and lasts for the page's
// life; it is never stored. DOM-free: a Node test imports it directly. Only the Portuguese table
// is part of the main script: the others are fetched on demand (`loadLocale`), and the entry point
// waits for the browser's locale before its first render.

/** The client's version, shown in the pairing screen's header. */
export const APP_VERSION = '0.9.4';

export type Locale = 'pt' | 'en' | 'zh';

export const LOCALES: readonly Locale[] = ['pt', 'en', 'zh'];

/**
 * The tables by locale. Portuguese is always here; the English and Chinese tables are separate
 * chunks, present once `loadLocale` has fetched them (until then lookups fall back to Portuguese).
 */
export const translations: Record<'pt', Record<string, string>> & Partial<Record<Locale, Record<string, string>>> = {
  pt: {
    'app.title': 'QU0RVEX Terminal',
    'app.version': 'v0.7.0',
    'back': 'Voltar',
    'pairing.subtitle': 'Terminal remoto',
    'pairing.info_title': 'Como parear (Dev)',
    'pairing.info_1': '1. No computador do Host, rode o comando de pareamento de desenvolvimento',
    'pairing.info_2': '2. Copie a linha PAIRING_JSON do terminal',
    'pairing.info_3': '3. Cole abaixo ou use Colar da Area de Transferencia',
    'pairing.info_4': '4. Toque Conectar',
    'pairing.detected': 'Pareamento Detectado',
    'pairing.host_id': 'Host ID:',
    'pairing.ws_url': 'WS URL:',
    'pairing.token': 'Token:',
    'pairing.pubkey': 'PubKey:',
    'pairing.expires': 'Expira:',
    'pairing.json_label': 'Payload JSON de Pareamento:',
    'pairing.paste': 'Colar da Area de Transferencia',
    'pairing.use_local': 'Usar Host local',
    'pairing.connect': 'Conectar',
    'pairing.connecting': 'Conectando...',
    'pairing.connected': 'Conectado',
    'pairing.disconnect': 'Desconectar',
    'pairing.status': 'Status da Conexao:',
    'pairing.status_connected': 'Conectado',
    'pairing.status_connecting': 'Conectando...',
    'pairing.status_reconnecting': 'Reconectando...',
    'pairing.status_disconnected': 'Desconectado',
    'pairing.invalid_payload': 'Payload invalido',
    'pairing.missing_fields': 'Payload sem ws_url ou pairing_token',
    'pairing.read_clipboard': 'Nao foi possivel ler a area de transferencia',
    'pairing.a11y_logo': 'Logo do QU0RVEX Terminal',
    'pairing.a11y_json_input': 'Campo do payload JSON de pareamento',
    'pairing.a11y_paste_button': 'Colar payload da area de transferencia',
    'pairing.a11y_connect_button': 'Conectar ao Host',
    'pairing.a11y_use_host_button': 'Usar este Host',
    'pairing.a11y_disconnect_button': 'Desconectar do Host',
    'pairing.a11y_spinner': 'Carregando',
    'pairing.a11y_status': 'Status da conexao: {{status}}',
    'pairing.a11y_payload_section': 'Dados do pareamento detectado',
    'pairing.a11y_info_section': 'Instrucoes de pareamento',
    'qr_expired': 'QR code expirado. Gere um novo.',
    'new_qr': 'Novo QR',
    'connecting_host': 'Conectando ao Host...',
    'waiting_dns': 'Aguardando DNS do tunnel...',
    'keys.title': 'Chaves e Provedores',
    'keys.provider.deepseek': 'DeepSeek',
    'keys.provider.openrouter': 'OpenRouter',
    'keys.provider.anthropic': 'Anthropic',
    'keys.provider.google': 'Google',
    'keys.paste_key': 'Cole a chave de API',
    'keys.save': 'Salvar',
    'keys.remove': 'Remover',
    'keys.saved': 'Salva no cofre',
    'keys.vault_unavailable': 'Cofre indisponivel no web',
    'keys.error_save': 'Erro ao salvar chave',
    'keys.error_remove': 'Erro ao remover chave',
    'keys.apply': 'Aplicar no CLI',
    'keys.applied': 'Aplicado',
    'keys.apply_error': 'Erro ao aplicar no CLI',
    'keys.select_cli': 'Selecionar CLI',
    'keys.cli_kimi': 'Kimi Code',
    'keys.cli_claude': 'Claude Code',
    'keys.no_connection': 'Sem conexao com o Host',
    'keys.warn_remote_dev': 'Atencao: a chave vai para o Host remoto (modo dev)',
    'workspaces.title': 'Workspaces',
    'workspaces.open': 'Abrir',
    'workspaces.cli': 'CLI:',
    'workspaces.path': 'Caminho:',
    'workspaces.empty': 'Nenhum workspace encontrado',
    'workspaces.loading': 'Carregando workspaces...',
    'workspace_status': 'Status',
    'workspace_status_ativo': 'Ativo',
    'workspace_status_pausado': 'Pausado',
    'workspace_status_manutencao': 'Manutencao',
    'workspace_parceiro': 'Parceiro',
    'workspace_parceiro_placeholder': 'Nome do parceiro',
    'workspace_proximo_passo': 'Proximo passo',
    'workspace_proximo_passo_placeholder': 'Proximo passo do projeto',
    'workspace_prioridade': 'Prioridade',
    'workspace_prioridade_caixa': 'Caixa',
    'workspace_prioridade_alta': 'Alta',
    'workspace_prioridade_media': 'Media',
    'workspace_prioridade_baixa': 'Baixa',
    'workspace_edit': 'Editar',
    'workspace_save': 'Salvar',
    'workspace_cancel': 'Cancelar',
    'terminal.fit': 'Ajustar a tela',
    'terminal.real': 'Largura real',
    'terminal.rotate': 'Gire o aparelho para ver a largura real',
    'terminal.reconnect': 'Reconectar',
    'terminal.lost': 'Conexao perdida. Verifique a rede.',
    'terminal.footer_fit': 'Ajustado: a fonte acompanha a largura da tela',
    'terminal.footer_real': 'Largura real: role para os lados nas linhas longas',
    'terminal.connected': 'Conectado',
    'terminal.connecting': 'Conectando...',
    'terminal.reconnecting': 'Reconectando...',
    'terminal.disconnected': 'Desconectado',
    // The terminal view's own states: output dropped while loading, a failed load.
    'terminal.output_dropped': '[saida anterior descartada]',
    'terminal.load_error': 'Nao foi possivel carregar o terminal.',
    'terminal.retry': 'Tentar novamente',
    // Why the terminal has no session, and the paste box of pages without clipboard access.
    'terminal.session_closed': 'Sessao encerrada (codigo de saida {{code}}).',
    'terminal.session_closed_plain': 'Sessao encerrada.',
    'terminal.spawn_refused': 'O Host recusou abrir o terminal: {{message}}',
    'terminal.new_session': 'Nova sessao',
    'paste_box.title': 'Colar no terminal',
    'paste_box.hint': 'Este navegador nao deixa a pagina ler a area de transferencia. Cole o texto aqui e toque Enviar.',
    'paste_box.send': 'Enviar',
    'paste_box.cancel': 'Cancelar',
    'connect_timeout': 'Tempo limite de conexao excedido. Verifique se o Host esta rodando.',
    'connect_error': 'Erro de conexao: {{reason}}',
    'model_switched': 'Modelo alterado para {{model}}',
    'model_switch_error': 'Erro ao trocar modelo: {{error}}',
    'model_picker_title': 'Selecionar Modelo',
    'model_picker_cancel': 'Cancelar',
    'qr_open': 'Mostrar QR de pareamento',
    'qr_pairing_title': 'Parear celular',
    'qr_pairing_hint': 'Aponte a camera do celular: ele abre este mesmo terminal.',
    'qr_unavailable': 'QR indisponivel: o app nao esta servido por um Host.',
    'qr_web_only': 'QR disponivel apenas na versao web',
    'use_host': 'Usar este Host',
    'use_host_error': 'Falha ao conectar com o Host: {{error}}',
    'copy_button': 'Copiar terminal',
    'copy_copied': 'Copiado!',
    'voice_listening': 'Ouvindo...',
    'voice_stopped': 'Parado',
    'voice_error': 'Erro de voz: {{error}}',
    'voice_unsupported': 'Reconhecimento de voz nao suportado neste navegador',
    'copied': 'Copiado',
    'pasted': 'Colado',
    'copy_buffer': 'Copiando terminal...',
    'paste_buffer': 'Colando no terminal...',
    'fleet_title': 'Fleet Command',
    'fleet.loading': 'Carregando sessoes...',
    'fleet_empty': 'Nenhuma sessao ativa',
    'fleet.uptime': 'Tempo:',
    'fleet.idle': 'Ocioso:',
    'fleet.cwd': 'Diretorio:',
    'fleet.cwd_placeholder': '/caminho/do/projeto',
    'fleet.cli': 'CLI:',
    'fleet.cancel': 'Cancelar',
    'fleet_spawn_new': 'Nova sessao',
    'fleet_reattach': 'Reconectar',
    'fleet.current': 'Atual',
    'fleet.error_empty_cwd': 'Informe o diretorio do projeto',
    'fleet.close_a11y': 'Encerrar a sessao {{title}}',
    'fleet.close_title': 'Encerrar esta sessao?',
    'fleet.close_body': 'O programa da sessao sera encerrado e o que nao foi salvo nela sera perdido.',
    'fleet.close_current': 'Esta e a sessao aberta no terminal.',
    'fleet.close_confirm': 'Encerrar sessao',
    'fleet.closing': 'Encerrando...',
    'fleet.close_no_answer': 'O Host nao respondeu; a sessao pode continuar ativa.',
    'usage_title': 'Uso',
    'usage.session': 'Sessao atual',
    'usage.day': 'Total do dia',
    // The usage screen's loading text, card titles and subtitles.
    'usage.loading': 'Carregando uso...',
    'usage_session': 'Sessao atual',
    'usage.session_uptime': 'Tempo desta sessao',
    'usage_day': 'Hoje',
    'usage.total_today': 'Tempo total de terminal hoje',
    'viral_card_title': 'Conquista desbloqueada!',
    'viral_card_agent': 'Agente',
    'viral_card_duration': 'Duracao',
    'viral_card_exit': 'Exit code',
    'viral_card_files': 'Arquivos modificados',
    'viral_card_tests': 'Testes',
    'viral_card_share': 'Compartilhar',
    'viral_card_copied': 'Card copiado!',
    'life_title': 'Vida',
    'life.projects': 'Projetos',
    'life.tasks': 'Tarefas',
    'life.calendar': 'Agenda',
    'life.finances': 'Financas',
    'life.finances.fixed_costs': 'Custos Fixos',
    'life.finances.ia_credits': 'Creditos de IA',
    'life.finances.per_month': '/mes',
    'life.finances.due_day': 'Dia {{day}}',
    'life.loading': 'Carregando dados de vida...',
    'life.error': 'Erro ao carregar dados de vida',
    'life.prioridade_caixa': 'Caixa',
    'life.prioridade_alta': 'Alta',
    'life.prioridade_media': 'Media',
    'life.prioridade_baixa': 'Baixa',
    'life.prioridade_critica': 'Critica',
    'life.status_ativo': 'Ativo',
    'life.status_pausado': 'Pausado',
    'life.status_concluido': 'Concluido',
    'life.status_pendente': 'Pendente',
    'life.parceiro': 'Parceiro: {{name}}',
    'life.proximo_passo': 'Proximo: {{step}}',
    'life.agenda_empty': 'Nenhum evento na agenda',
    'life.creditos_zero': 'Sem creditos de IA',
    'cockpit_title': 'Cockpit',
    'cockpit_panel_label': 'Terminal {{n}}',
    'cockpit_panel_empty': 'Sem sessao ativa',
    'cockpit_timeline': 'Timeline',
    'cockpit_timeline_empty': 'Selecione uma sessao para ver eventos',
    'cockpit_mode': 'Cockpit',
    'cockpit_mode_single': 'Terminal Unico',
    'menu_more_actions': 'Mais acoes',
    'alert_title': 'Alerta',
    'alert_approve': 'Aprovar',
    'alert_reject': 'Rejeitar',
    'alert_postpone': 'Adiar',
    'alert_close': 'Fechar',
  },
};

/** The locale for a browser language tag: "pt", "en" or "zh" by its first two letters, else "pt". */
export function localeForLanguage(language: string | null | undefined): Locale {
  const prefix = (language ?? '').slice(0, 2).toLowerCase();
  return prefix === 'en' || prefix === 'zh' ? prefix : 'pt';
}

function browserLanguage(): string | undefined {
  try {
    return typeof navigator === 'undefined' ? undefined : navigator.language;
  } catch {
    return undefined;
  }
}

let currentLocale: string = localeForLanguage(browserLanguage());

/** The current locale's name. */
export function getLocale(): string {
  return currentLocale;
}

/**
 * Makes the locale current. Screens are not re-rendered; their texts change as they next render.
 * A locale without a table is accepted, and every lookup then falls back to Portuguese.
 */
export function setLocale(locale: string): void {
  currentLocale = locale;
  void loadLocale(locale).catch(() => undefined);
}

const tableLoaders: Record<Exclude<Locale, 'pt'>, () => Promise<{ default: Record<string, string> }>> = {
  en: () => import('./catalogEn'),
  zh: () => import('./catalogZh'),
};

/** Fetches a locale's table if it has one and it is not here yet; resolves once it is usable. */
export async function loadLocale(locale: string = currentLocale): Promise<void> {
  if (locale !== 'en' && locale !== 'zh') return;
  if (translations[locale]) return;
  translations[locale] = (await tableLoaders[locale]()).default;
}

/**
 * The text of a key in the current locale, else in Portuguese, else the key itself. Each
 * parameter, in order, replaces the first {{name}} of the text; placeholders without a parameter
 * stay as written.
 */
export function t(key: string, parameters?: Record<string, string | number>): string {
  const table = (translations as Record<string, Record<string, string> | undefined>)[currentLocale];
  let text = (table && Object.hasOwn(table, key) ? table[key] : undefined) ??
    (Object.hasOwn(translations.pt, key) ? translations.pt[key] : undefined);
  if (text === undefined) return key;
  if (parameters) {
    for (const [name, value] of Object.entries(parameters)) {
      // A function replacement keeps "$&" and the like in values literal.
      text = text.replace(`{{${name}}}`, () => String(value));
    }
  }
  return text;
}
