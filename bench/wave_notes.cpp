// The notes in a recording of the speaker's wave output: 8-bit unsigned mono samples, as SDL's
// disk audio driver writes them (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=FILE).
//
//   wave_notes FILE                 prints each note's pitch and length
//   wave_notes --compare FILE BASE  prints both and exits 1 unless they hold the same notes:
//                                   pitches within 0.5 %, lengths within 2 %
//
// Every toggle of the speaker changes the sample level, so a note is a row of levels held for
// half a period each; a level held longer than a pause (10 ms) ends it. Stretches of the
// silence level inside a note are where the device ran dry, waiting for the next packet: the
// levels on both sides of one join up again. A note's length is the machine's, without them
// (tone_ms); played_ms counts them in, and silent_ms is their sum.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kSampleRate = 30994.0;   // the speaker's wave format
constexpr uint8_t kSilence = 0x80;        // what the device plays when it has nothing queued
constexpr uint32_t kPauseSamples = 310;   // 10 ms: longer than any half period of a note
constexpr double kPitchTolerance = 0.005;
constexpr double kLengthTolerance = 0.02;

struct Run {
  uint8_t level;
  uint32_t samples;
};

struct Note {
  uint32_t start = 0;         // sample of its first toggle
  uint32_t halfPeriods = 0;
  uint32_t toneSamples = 0;   // in the half periods, without the device's silences
  uint32_t lengthSamples = 0; // first toggle to the last one's end, silences included
  uint32_t silentSamples = 0;
};

bool ReadFile(const char* path, std::vector<uint8_t>& samples) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  samples.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

std::vector<Run> GetRuns(const std::vector<uint8_t>& samples) {
  std::vector<Run> runs;
  for (uint8_t level : samples) {
    if (!runs.empty() && runs.back().level == level)
      ++runs.back().samples;
    else
      runs.push_back({level, 1});
  }
  return runs;
}

std::vector<Note> GetNotes(const std::vector<Run>& runs) {
  std::vector<Note> notes;
  Note note;
  bool inNote = false;
  uint32_t position = 0;
  for (size_t i = 0; i < runs.size(); position += runs[i].samples, ++i) {
    const Run& run = runs[i];
    bool pause = run.samples > kPauseSamples;
    if (pause || i == 0) {  // the first run starts before the recording shows a toggle
      if (inNote && note.halfPeriods) notes.push_back(note);
      inNote = false;
      continue;
    }
    if (!inNote) {
      if (runs[i - 1].level == kSilence) continue;  // the device starting to play: no toggle yet
      note = Note{};
      note.start = position;
      inNote = true;
    }
    note.lengthSamples = position + run.samples - note.start;
    if (run.level == kSilence) {
      note.silentSamples += run.samples;
      continue;
    }
    bool joins = i >= 2 && runs[i - 1].level == kSilence && runs[i - 2].level == run.level &&
                 runs[i - 1].samples <= kPauseSamples && note.halfPeriods;
    note.toneSamples += run.samples;
    if (!joins) ++note.halfPeriods;
  }
  if (inNote && note.halfPeriods) notes.push_back(note);
  return notes;
}

double GetPitch(const Note& note) { return kSampleRate * note.halfPeriods / (2.0 * note.toneSamples); }

double ToMs(uint32_t samples) { return 1000.0 * samples / kSampleRate; }

bool LoadNotes(const char* path, std::vector<Note>& notes) {
  std::vector<uint8_t> samples;
  if (!ReadFile(path, samples)) {
    std::fprintf(stderr, "wave_notes: cannot read '%s'\n", path);
    return false;
  }
  notes = GetNotes(GetRuns(samples));
  return true;
}

void PrintNotes(const char* path, const std::vector<Note>& notes) {
  std::printf("%s: %zu notes\n", path, notes.size());
  std::printf("  note  start_s       Hz  half_periods  tone_ms  played_ms  silent_ms\n");
  uint32_t silent = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    std::printf("  %4zu  %7.3f  %7.2f  %12u  %7.1f  %9.1f  %9.1f\n", i + 1, n.start / kSampleRate, GetPitch(n),
                n.halfPeriods, ToMs(n.toneSamples), ToMs(n.lengthSamples), ToMs(n.silentSamples));
    silent += n.silentSamples;
  }
  std::printf("  the device ran dry for %.1f ms within the notes\n", ToMs(silent));
}

double Deviation(double value, double base) { return base == 0 ? 0 : (value - base) / base; }

// Prints each note's deviation from the base recording's; true when all are within bounds.
bool CompareNotes(const std::vector<Note>& notes, const std::vector<Note>& base) {
  if (notes.size() != base.size()) {
    std::printf("different: %zu notes against %zu\n", notes.size(), base.size());
    return false;
  }
  bool same = true;
  std::printf("  note  pitch_%%  tone_%%  played_%%\n");
  for (size_t i = 0; i < notes.size(); ++i) {
    double pitch = Deviation(GetPitch(notes[i]), GetPitch(base[i]));
    double length = Deviation(notes[i].toneSamples, base[i].toneSamples);
    double played = Deviation(notes[i].lengthSamples, base[i].lengthSamples);
    bool fits = pitch <= kPitchTolerance && -pitch <= kPitchTolerance && length <= kLengthTolerance &&
                -length <= kLengthTolerance;
    std::printf("  %4zu  %+7.3f  %+6.3f  %+8.3f%s\n", i + 1, 100 * pitch, 100 * length, 100 * played,
                fits ? "" : "  <- differs");
    same = same && fits;
  }
  std::printf(same ? "same notes\n" : "different notes\n");
  return same;
}

int Usage() {
  std::fprintf(stderr, "usage: wave_notes FILE | wave_notes --compare FILE BASE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] != '-') {
    std::vector<Note> notes;
    if (!LoadNotes(argv[1], notes)) return 2;
    PrintNotes(argv[1], notes);
    return 0;
  }
  if (argc != 4 || std::strcmp(argv[1], "--compare") != 0) return Usage();
  std::vector<Note> notes, base;
  if (!LoadNotes(argv[2], notes) || !LoadNotes(argv[3], base)) return 2;
  PrintNotes(argv[2], notes);
  PrintNotes(argv[3], base);
  return CompareNotes(notes, base) ? 0 : 1;
}
