// The live runs of each program, counted across every way in and every
// account: each run holds a slot file of its own in the run folder (the
// package's /run/vexl, mode 1770, group vexl) under an exclusive flock for
// its whole life. A slot's file names the caller's address; a slot whose
// lock nobody holds (a launcher killed outright) counts for nothing.
// Taking a slot counts the live ones under a lock on the run folder
// itself, so that runs starting at once are counted one after another.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console/outcome.h"

namespace session {

class HeldSlot {
 public:
  HeldSlot() = default;
  ~HeldSlot();
  HeldSlot(HeldSlot&& other) noexcept;
  HeldSlot& operator=(HeldSlot&&) = delete;
  HeldSlot(const HeldSlot&) = delete;

 private:
  friend struct SlotAccess;
  std::filesystem::path path_;
  int fd_ = -1;
};

// Why there is no slot: the program's runs at max_sessions, the caller's
// address at max_per_address, or a fault for the sysop.
struct SlotRefusal {
  enum class Why { BoardFull, AddressFull, Fault } why = Why::Fault;
  std::string fault;
};
using SlotRequest = console::Outcome<HeldSlot, SlotRefusal>;

struct SlotLimits {
  long max_sessions = 0;
  long max_per_address = 0;
};

// Takes a slot for a run of `program` from `address` ("" when unknown: not
// counted against any address).
SlotRequest take_slot(const std::filesystem::path& run_dir, std::string_view program, std::string_view address,
                      const SlotLimits& limits);

}  // namespace session
