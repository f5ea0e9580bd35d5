// Times MidiSequence::parse on generated files of 10 thousand, 1 million and 10 million events,
// and a seek (indexAtTime + chaseMessages) at random places in each.
#include "fixtures/MidiFile.h"
#include "media/midi/MidiSequence.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

using quavero::fixtures::Bytes;
using quavero::fixtures::MidiTrack;
using quavero::midi::ChaseReplay;
using quavero::midi::MidiSequence;

// A format 1 file shaped like real music: a conductor track with tempo changes and 15 tracks
// of notes (mostly in running status), controllers, program changes, pitch bends, some RPN
// data and a little SysEx (one event in a thousand; one in ten of those a GM System On).
Bytes generateFile(std::size_t events) {
    constexpr int musicTracks = 15;
    // The fixed seed, with plain modulo instead of a standard distribution, whose results differ
    // between libraries, makes every run build the same bytes for a given count, so timings can be
    // compared. Adding or reordering a pick changes everything generated after it.
    std::mt19937 random(20240601);
    const auto pick = [&](unsigned below) { return static_cast<int>(random() % below); };

    std::vector<MidiTrack> tracks(musicTracks + 1);
    MidiTrack& conductor = tracks[0];
    // For 10000 events this gives 11 tempo changes, and each music track then gets (10000 - 11) /
    // 15 = 665 events, the remainder being dropped. The count must be at least 1, since the
    // subtraction below is unsigned.
    const std::size_t tempoChanges = events / 1000 + 1;
    // The first tempo sits at tick 0 and each later one 960 ticks on, which is two quarter notes
    // at 480 ticks each.
    for (std::size_t i = 0; i < tempoChanges; ++i)
        conductor.tempo(i == 0 ? 0 : 960, 400000 + static_cast<std::uint32_t>(pick(300000)));
    const std::size_t perTrack = (events - tempoChanges) / musicTracks;
    for (int number = 1; number <= musicTracks; ++number) {
        MidiTrack& track = tracks[static_cast<std::size_t>(number)];
        const auto channel = static_cast<std::uint8_t>(number == 10 ? 9 : number % 16);
        // Kept per track, because running status does not carry over from one track to the next. 0
        // is no valid status, so the next event has to write its own.
        std::uint8_t runningStatus = 0;
        // Leaves out the status byte when it repeats the previous one: 0x91 with 60, 64 takes
        // three bytes, and a following 0x91 with 62, 0 takes only two.
        const auto write = [&](std::uint32_t delta, std::uint8_t status,
                               std::initializer_list<std::uint8_t> data) {
            Bytes event;
            if (status != runningStatus) {
                event.push_back(status);
                runningStatus = status;
            }
            event.insert(event.end(), data);
            track.event(delta, event);
        };
        for (std::size_t i = 0; i < perTrack; ++i) {
            const int kind = pick(100);
            // Three events in four get delta 0 at once, and the rest 0 to 239 ticks, so many
            // events share a tick.
            const auto delta = static_cast<std::uint32_t>(pick(4) == 0 ? pick(240) : 0);
            if (kind < 80) {
                // Odd turns send velocity 0, which MIDI reads as a note off. Notes can thus start
                // and end under one status byte, which keeps running status going.
                write(delta, 0x90 | channel,
                      {static_cast<std::uint8_t>(36 + pick(60)),
                       static_cast<std::uint8_t>(i % 2 == 0 ? 1 + pick(126) : 0)});
            } else if (kind < 90) {
                write(delta, 0xB0 | channel,
                      {static_cast<std::uint8_t>(pick(4) == 0 ? 7 : (pick(2) == 0 ? 10 : 11)),
                       static_cast<std::uint8_t>(pick(128))});
            } else if (kind < 96) {
                write(delta, 0xE0 | channel,
                      {static_cast<std::uint8_t>(pick(128)), static_cast<std::uint8_t>(pick(128))});
            } else if (kind < 98) {
                write(delta, 0xC0 | channel, {static_cast<std::uint8_t>(pick(128))});
            } else if (kind < 99) {
                // Controllers 101 and 100 select the parameter that controller 6 then sets, so the
                // order matters; delta 0 keeps all three on one tick.
                write(delta, 0xB0 | channel, {101, 0});
                write(0, 0xB0 | channel, {100, 0});
                write(0, 0xB0 | channel, {6, static_cast<std::uint8_t>(1 + pick(12))});
                // Three events were written but the loop counts one. Near the end this can take
                // the track up to two events past its share.
                i += 2;
            } else if (pick(10) != 0) {
                write(delta, 0x80 | channel, {static_cast<std::uint8_t>(36 + pick(60)), 0});
            } else if (pick(10) != 0) {
                // A GS part level, now and then a GM System On.
                track.sysex(delta, {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x19,
                                    static_cast<std::uint8_t>(pick(128)), 0x00, 0xF7});
                // A SysEx event cancels running status, so the next channel event must spell out
                // its status even if it matches the one before.
                runningStatus = 0;
            } else {
                track.sysex(delta, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
                runningStatus = 0;
            }
        }
    }
    for (MidiTrack& track : tracks)
        track.endOfTrack();
    return quavero::fixtures::smfFile(1, 480, tracks); // 480 ticks a quarter note
}

// Builds each size once and keeps it, since the benchmark library may call a benchmark function
// several times while settling on an iteration count. References stay valid as sizes are added,
// because std::map does not move its elements.
const Bytes& fileOf(std::size_t events) {
    static std::map<std::size_t, Bytes> files;
    auto found = files.find(events);
    if (found == files.end()) {
        found = files.emplace(events, generateFile(events)).first;
    }
    return found->second;
}

// Parses each size once for both seek benchmarks. A parse error throws before anything is stored,
// so the cache holds only complete sequences.
const MidiSequence& sequenceOf(std::size_t events) {
    static std::map<std::size_t, MidiSequence> sequences;
    auto found = sequences.find(events);
    if (found == sequences.end()) {
        auto result = MidiSequence::parse(fileOf(events));
        if (!std::holds_alternative<MidiSequence>(result)) {
            throw std::runtime_error(std::get<quavero::midi::ParseError>(result).message);
        }
        // Moving the variant lets std::get hand over the sequence without copying it.
        found = sequences.emplace(events, std::get<MidiSequence>(std::move(result))).first;
    }
    return found->second;
}

void parseFile(benchmark::State& state) {
    // Fetched before the loop so that generating the file is not timed.
    const Bytes& file = fileOf(static_cast<std::size_t>(state.range(0)));
    std::size_t messages = 0;
    for (auto _ : state) {
        auto result = MidiSequence::parse(file);
        // Throws std::bad_variant_access if the parse returned an error, so a failed parse cannot
        // pass as a fast one.
        messages = std::get<MidiSequence>(result).messages().size();
        benchmark::DoNotOptimize(result);
    }
    // Both totals cover all iterations; the library divides them by the elapsed time to report
    // rates.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages));
    state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["messages"] = static_cast<double>(messages);
}

void seekWithChase(benchmark::State& state, ChaseReplay replay) {
    const MidiSequence& sequence = sequenceOf(static_cast<std::size_t>(state.range(0)));
    // Seeded anew on each call, so both replay modes seek to the same series of times in a given
    // file.
    std::mt19937_64 random(99);
    std::size_t chased = 0;
    for (auto _ : state) {
        // The + 1 makes the very end a possible target and keeps the divisor at 1 for a sequence
        // of zero length.
        const auto time = static_cast<std::int64_t>(
            random() % static_cast<std::uint64_t>(sequence.lengthMicros() + 1));
        const std::size_t index = sequence.indexAtTime(time);
        auto chase = sequence.chaseMessages(index, replay);
        chased += chase.size();
        benchmark::DoNotOptimize(chase);
    }
    // kAvgIterations divides the total by the iteration count, giving the mean number of messages
    // chased per seek.
    state.counters["chase_messages"] =
        benchmark::Counter(static_cast<double>(chased), benchmark::Counter::kAvgIterations);
}

void seekWithChaseFromCheckpoint(benchmark::State& state) {
    seekWithChase(state, ChaseReplay::FromNearestCheckpoint);
}

// The replay from the start that the checkpoints avoid, for comparison.
void seekWithChaseFromStart(benchmark::State& state) {
    seekWithChase(state, ChaseReplay::FromStart);
}

} // namespace

BENCHMARK(parseFile)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(seekWithChaseFromCheckpoint)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond);
// Runs at two sizes only, so the checkpoint result for 10 million events has no counterpart here.
BENCHMARK(seekWithChaseFromStart)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
