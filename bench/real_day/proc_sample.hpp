// What one process costs, read from /proc: CPU time, the context switches of each thread (its
// wake-ups), the bytes it sent to storage, and its proportional share of memory (PSS).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace holvanta::bench {

struct ThreadCount {
  std::string name;
  long long switches = 0;  // voluntary + involuntary
};

struct ProcSample {
  std::chrono::steady_clock::time_point at;
  double cpu_seconds = 0;                // user + system, all threads
  std::map<pid_t, ThreadCount> threads;  // by thread id
  long long written_bytes = 0;           // write_bytes less cancelled_write_bytes
  std::optional<double> pss_mb;
  std::optional<double> private_mb;  // the pages it alone maps, whatever else runs beside it
};

std::optional<ProcSample> sample_process(pid_t pid);
// The process's name as the kernel keeps it (at most 15 bytes).
std::string process_name(pid_t pid);
// Every process below `pid`, children of children included.
std::vector<pid_t> descendants(pid_t pid);

// The cost of one process between two samples.
struct Cost {
  double cpu_percent = 0;  // of one core
  double wakeups = 0;      // per second, all threads
  double written_kb = 0;   // per second
  std::optional<double> pss_mb;
  std::optional<double> private_mb;                 // counted once: pages no other process maps
  std::map<std::string, double> wakeups_by_thread;  // per second, by thread name
};

// Threads that ended between the samples are not counted; threads that started count from zero.
Cost cost_between(const ProcSample& before, const ProcSample& after, pid_t main_thread);
Cost& operator+=(Cost& sum, const Cost& more);

}  // namespace holvanta::bench
