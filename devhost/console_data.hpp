// The console's data, kept as JSON files in the state directory: workspaces, the "life" record
// (written by the user), provider keys handed to agent CLIs, the chosen models, and the day's
// terminal time.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clock.hpp"
#include "result.hpp"
#include "state_file.hpp"

namespace devhost {

struct WorkspaceEdit {
  std::string status;
  std::string prioridade;
  std::string parceiro;       // empty clears it
  std::string proximo_passo;  // empty clears it
};

class ConsoleData {
 public:
  // CLIs `models.json` remembers a model for.
  static constexpr std::size_t kMaxModels = 32;

  // With an io_context the chosen models are written coalesced (see StateFile).
  ConsoleData(std::filesystem::path state_dir, std::filesystem::path home, const Clock& clock,
              boost::asio::io_context* io = nullptr);

  // The workspace records; a first call writes a starter file with the home directory in it.
  Result<nlohmann::json> workspaces();
  // Error "not_found" for an unknown id.
  Status update_workspace(const std::string& id, const WorkspaceEdit& edit);

  // The life record, or error "LIFE_DATA_UNAVAILABLE" with a message for the user.
  Result<nlohmann::json> life_data() const;

  // Stores the key for the CLI (file readable by its owner alone). The key is never logged.
  Status apply_provider(const std::string& cli, const std::string& provider,
                        const std::string& api_key);
  // Environment for an agent started under `agent`: the provider key applied to that CLI.
  std::vector<std::pair<std::string, std::string>> provider_env(const std::string& agent) const;

  // Error "too_many" when the file already names kMaxModels other CLIs.
  Status record_model(const std::string& cli, const std::string& model_id);
  std::optional<std::string> model_for(const std::string& cli);
  // Writes pending changes now (the daemon is stopping).
  void flush();

  // Terminal time: sessions report their span when they end; the day's total adds the live ones.
  void add_closed_session(TimePoint started, TimePoint ended);
  std::int64_t closed_seconds_today() const;
  // Seconds of [started, now] that fall on today (local time).
  std::int64_t seconds_today(TimePoint started) const;

  const std::filesystem::path& state_dir() const { return dir_; }

 private:
  std::string today() const;
  TimePoint start_of_today() const;

  std::filesystem::path dir_;
  std::filesystem::path home_;
  const Clock& clock_;
  StateFile models_;
};

// Environment variable names under which each provider's key reaches an agent.
std::vector<std::string> provider_env_names(const std::string& provider);

}  // namespace devhost
