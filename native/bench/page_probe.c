// A probe for the speed and heavy-output benchmarks, loaded into quorvex-terminal with LD_PRELOAD
// and nowhere else. It lets a benchmark time the shipped executable without attaching an
// inspector or a WebDriver session (both slow the page down):
//   QUORVEX_PROBE_SCRIPT=FILE  adds FILE as a user script (page world, top frame, at document
//                              start) to every view before its first load, and copies the page's
//                              title to its window's title, where the benchmark reads it.
// and lets it measure WebKit's memory settings without rebuilding:
//   QUORVEX_PROBE_CACHE_MODEL=document-viewer|document-browser|web-browser
//                              replaces the cache model the application asks for.
//   QUORVEX_PROBE_MEMORY_PRESSURE=LIMIT_MB,CONSERVATIVE,STRICT,POLL_S
//                              replaces the memory-pressure settings of the web processes
//                              ("none": WebKit's defaults; a field left empty keeps its default).
//   QUORVEX_PROBE_SETTINGS="NAME=VALUE NAME=VALUE"
//                              sets WebKitSettings properties (booleans, numbers, enum nicks)
//                              on every view before its first load.
// The variables are read once and the probe takes itself out of LD_PRELOAD, so WebKit's own
// processes start without it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gchar* probe_script;
static const char* cache_model;
static char* memory_pressure;
static char* view_settings;

__attribute__((constructor)) static void probe_start(void) {
  const char* script = getenv("QUORVEX_PROBE_SCRIPT");
  if (script != NULL && *script != '\0') {
    GError* error = NULL;
    if (!g_file_get_contents(script, &probe_script, NULL, &error)) {
      fprintf(stderr, "page probe: read %s: %s\n", script, error->message);
      g_error_free(error);
    }
  }
  cache_model = getenv("QUORVEX_PROBE_CACHE_MODEL");
  const char* pressure = getenv("QUORVEX_PROBE_MEMORY_PRESSURE");
  if (pressure != NULL && *pressure != '\0') memory_pressure = strdup(pressure);
  const char* settings = getenv("QUORVEX_PROBE_SETTINGS");
  if (settings != NULL && *settings != '\0') view_settings = strdup(settings);
  unsetenv("LD_PRELOAD");
}

static void *next_symbol(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) {
    fprintf(stderr, "page probe: no %s\n", name);
    abort();
  }
  return symbol;
}

static void copy_title(WebKitWebView* view, GParamSpec* spec, gpointer data) {
  (void)spec;
  (void)data;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const char* title = webkit_web_view_get_title(view);
  if (GTK_IS_WINDOW(top) && title != NULL && *title != '\0') {
    gtk_window_set_title(GTK_WINDOW(top), title);
  }
}

static void apply_view_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  gchar** pairs = g_strsplit(view_settings, " ", -1);
  for (gchar** pair = pairs; *pair != NULL; ++pair) {
    gchar* equals = strchr(*pair, '=');
    if (equals == NULL) continue;
    *equals = '\0';
    const char* text = equals + 1;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(settings), *pair);
    if (spec == NULL) {
      fprintf(stderr, "page probe: no setting %s\n", *pair);
      continue;
    }
    GValue value = G_VALUE_INIT;
    g_value_init(&value, spec->value_type);
    if (G_VALUE_HOLDS_BOOLEAN(&value)) {
      g_value_set_boolean(&value, strcmp(text, "true") == 0);
    } else if (G_VALUE_HOLDS_UINT(&value)) {
      g_value_set_uint(&value, (guint)strtoul(text, NULL, 10));
    } else if (G_VALUE_HOLDS_ENUM(&value)) {
      GEnumClass* kind = g_type_class_ref(spec->value_type);
      GEnumValue* nick = g_enum_get_value_by_nick(kind, text);
      if (nick != NULL) g_value_set_enum(&value, nick->value);
      g_type_class_unref(kind);
    }
    g_object_set_property(G_OBJECT(settings), *pair, &value);
    g_value_unset(&value);
  }
  g_strfreev(pairs);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*load)(WebKitWebView*, const gchar*);
  if (load == NULL) load = next_symbol("webkit_web_view_load_uri");
  if (probe_script != NULL && g_object_get_data(G_OBJECT(view), "quorvex-probe") == NULL) {
    g_object_set_data(G_OBJECT(view), "quorvex-probe", view);
    WebKitUserScript* script = webkit_user_script_new(
        probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           script);
    webkit_user_script_unref(script);
    g_signal_connect(view, "notify::title", G_CALLBACK(copy_title), NULL);
    if (view_settings != NULL) apply_view_settings(view);
  }
  load(view, uri);
}

void webkit_web_context_set_cache_model(WebKitWebContext* context, WebKitCacheModel model) {
  static void (*set)(WebKitWebContext*, WebKitCacheModel);
  if (set == NULL) set = next_symbol("webkit_web_context_set_cache_model");
  if (cache_model != NULL) {
    if (strcmp(cache_model, "document-viewer") == 0) {
      model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    } else if (strcmp(cache_model, "document-browser") == 0) {
      model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    } else if (strcmp(cache_model, "web-browser") == 0) {
      model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    }
  }
  set(context, model);
}

// The settings of QUORVEX_PROBE_MEMORY_PRESSURE, or NULL for WebKit's defaults.
static WebKitMemoryPressureSettings* probe_pressure_settings(void) {
  if (strcmp(memory_pressure, "none") == 0) return NULL;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  char* fields = strdup(memory_pressure);
  char* rest = fields;
  for (int index = 0; index < 4; ++index) {
    char* field = strsep(&rest, ",");
    if (field == NULL) break;
    if (*field == '\0') continue;
    const double value = strtod(field, NULL);
    switch (index) {
      case 0: webkit_memory_pressure_settings_set_memory_limit(settings, (guint)value); break;
      case 1: webkit_memory_pressure_settings_set_conservative_threshold(settings, value); break;
      case 2: webkit_memory_pressure_settings_set_strict_threshold(settings, value); break;
      case 3: webkit_memory_pressure_settings_set_poll_interval(settings, value); break;
    }
  }
  free(fields);
  return settings;
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(
    WebKitWebsiteDataManager* manager) {
  static WebKitWebContext* (*create)(WebKitWebsiteDataManager*);
  if (create == NULL) create = next_symbol("webkit_web_context_new_with_website_data_manager");
  if (memory_pressure == NULL) return create(manager);
  WebKitMemoryPressureSettings* settings = probe_pressure_settings();
  if (settings == NULL) {
    return WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, NULL));
  }
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                   "memory-pressure-settings", settings, NULL));
  webkit_memory_pressure_settings_free(settings);
  return context;
}
