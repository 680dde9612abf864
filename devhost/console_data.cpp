#include "console_data.hpp"

#include <ctime>

#include "json_file.hpp"

namespace devhost {
namespace fs = std::filesystem;

std::vector<std::string> provider_env_names(const std::string& provider) {
  if (provider == "deepseek") return {"DEEPSEEK_API_KEY"};
  if (provider == "openrouter") return {"OPENROUTER_API_KEY"};
  if (provider == "anthropic") return {"ANTHROPIC_API_KEY"};
  if (provider == "google") return {"GEMINI_API_KEY", "GOOGLE_API_KEY"};
  return {};
}

ConsoleData::ConsoleData(fs::path state_dir, fs::path home, const Clock& clock,
                         boost::asio::io_context* io)
    : dir_(std::move(state_dir)),
      home_(std::move(home)),
      clock_(clock),
      models_(dir_ / "models.json", 0600, io) {}

void ConsoleData::flush() { models_.flush(); }

Result<nlohmann::json> ConsoleData::workspaces() {
  const fs::path file = dir_ / "workspaces.json";
  auto parsed = read_json_file(file);
  if (!parsed && parsed.error().code == "missing") {
    nlohmann::json starter = nlohmann::json::array();
    starter.push_back({{"id", "home"},
                       {"nome", "Home"},
                       {"cor", "#39FF88"},
                       {"status", "ativo"},
                       {"prioridade", "media"},
                       {"cli", "shell"},
                       {"cwd", home_.string()}});
    if (auto written = write_json_file(file, starter, 0600); !written) return written.error();
    return starter;
  }
  if (!parsed) return parsed.error();
  if (!parsed->is_array()) return Error{"invalid", "read " + file.string() + ": not a list"};
  nlohmann::json records = nlohmann::json::array();
  for (auto& item : *parsed) {
    if (item.is_object() && item.value("id", nlohmann::json()).is_string()) records.push_back(item);
  }
  return records;
}

Status ConsoleData::update_workspace(const std::string& id, const WorkspaceEdit& edit) {
  auto list = workspaces();
  if (!list) return list.error();
  bool found = false;
  for (auto& record : *list) {
    if (record["id"] != id) continue;
    found = true;
    record["status"] = edit.status;
    record["prioridade"] = edit.prioridade;
    if (edit.parceiro.empty())
      record.erase("parceiro");
    else
      record["parceiro"] = edit.parceiro;
    if (edit.proximo_passo.empty()) {
      record.erase("proximo_passo");
    } else {
      record["proximo_passo"] = edit.proximo_passo;
    }
  }
  if (!found) return Error{"NOT_FOUND", "update workspace: no workspace \"" + id + "\""};
  if (auto before = read_json_file(dir_ / "workspaces.json"); before && *before == *list) {
    return Ok{};  // nothing changed: the file stays as it is
  }
  return write_json_file(dir_ / "workspaces.json", *list, 0600);
}

Result<nlohmann::json> ConsoleData::life_data() const {
  const fs::path file = dir_ / "life.json";
  auto parsed = read_json_file(file);
  if (!parsed) {
    if (parsed.error().code == "missing") {
      return Error{"LIFE_DATA_UNAVAILABLE",
                   "No life data on this host yet: write it to " + file.string()};
    }
    return Error{"LIFE_DATA_UNAVAILABLE",
                 "Life data unreadable: " + file.string() + " is not valid JSON"};
  }
  const auto& record = *parsed;
  if (!record.is_object() || !record.value("projects", nlohmann::json()).is_array() ||
      !record.value("tasks", nlohmann::json()).is_array()) {
    return Error{"LIFE_DATA_UNAVAILABLE", "Life data incomplete: " + file.string() +
                                              " needs \"projects\" and \"tasks\" lists"};
  }
  return record;
}

Status ConsoleData::apply_provider(const std::string& cli, const std::string& provider,
                                   const std::string& api_key) {
  const fs::path file = dir_ / "providers.json";
  auto parsed = read_json_file(file);
  nlohmann::json providers = parsed && parsed->is_object() ? *parsed : nlohmann::json::object();
  const nlohmann::json entry{{"provider", provider}, {"apiKey", api_key}};
  if (providers.contains(cli) && providers[cli] == entry) return Ok{};
  providers[cli] = entry;
  return write_json_file(file, providers, 0600);
}

std::vector<std::pair<std::string, std::string>> ConsoleData::provider_env(
    const std::string& agent) const {
  std::vector<std::pair<std::string, std::string>> env;
  auto parsed = read_json_file(dir_ / "providers.json");
  if (!parsed || !parsed->is_object() || !parsed->contains(agent)) return env;
  const auto& entry = (*parsed)[agent];
  if (!entry.is_object() || !entry.value("provider", nlohmann::json()).is_string() ||
      !entry.value("apiKey", nlohmann::json()).is_string()) {
    return env;
  }
  for (const auto& name : provider_env_names(entry["provider"])) {
    env.emplace_back(name, entry["apiKey"].get<std::string>());
  }
  return env;
}

Status ConsoleData::record_model(const std::string& cli, const std::string& model_id) {
  nlohmann::json models = models_.value();
  if (!models.contains(cli) && models.size() >= kMaxModels) {
    return Error{"too_many", "models.json already names " + std::to_string(kMaxModels) + " CLIs"};
  }
  models[cli] = model_id;
  return models_.set(std::move(models));
}

std::optional<std::string> ConsoleData::model_for(const std::string& cli) {
  const auto& models = models_.value();
  if (!models.value(cli, nlohmann::json()).is_string()) return std::nullopt;
  return models[cli].get<std::string>();
}

std::string ConsoleData::today() const {
  std::time_t now = std::chrono::system_clock::to_time_t(clock_.now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TimePoint ConsoleData::start_of_today() const {
  std::time_t now = std::chrono::system_clock::to_time_t(clock_.now());
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::int64_t ConsoleData::seconds_today(TimePoint started) const {
  const TimePoint from = std::max(started, start_of_today());
  const TimePoint now = clock_.now();
  if (now <= from) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
}

void ConsoleData::add_closed_session(TimePoint started, TimePoint ended) {
  const TimePoint from = std::max(started, start_of_today());
  if (ended <= from) return;
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(ended - from).count();
  (void)write_json_file(dir_ / "usage.json",
                        {{"day", today()}, {"closed_seconds", closed_seconds_today() + seconds}},
                        0600);
}

std::int64_t ConsoleData::closed_seconds_today() const {
  auto parsed = read_json_file(dir_ / "usage.json");
  if (!parsed || field_or(*parsed, "day", std::string()) != today()) return 0;
  return field_or(*parsed, "closed_seconds", std::int64_t{0});
}

}  // namespace devhost
