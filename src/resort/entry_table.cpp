#include "resort/entry_table.h"

#include "run/run_state.h"

namespace listomat {

EntryStore entry_store_for(const RunState& state, const std::string& area_directory) {
  const Configuration& c = state.config;
  const std::string texts[] = {
      c.reserved_text_1,      c.reserved_text_2,     c.data_directory,
      c.cdrom_directory,      c.master_header_file,  c.master_list_path,
      c.backup_policy,        state.base_directory,  state.command_argument,
      state.configuration_path, area_directory,      "SFFILES.BBS",
      area_directory + "SFFILES.BBS", area_directory + "FILE_LST.OLD",
      area_directory + "LISTOMA3.TMP", state.chunk_file(1), state.chunk_file(2),
  };
  long bytes = 0;
  for (const std::string& t : texts) bytes += text_cost(t.size());
  return EntryStore(static_cast<long>(std::size(texts)), bytes);
}

}  // namespace listomat
