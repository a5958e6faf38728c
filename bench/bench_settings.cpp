// Reading a settings hive with many keys: the time per key must not grow with the
// number of keys (a blocked list or an imported hive can hold tens of thousands).

#include "core/settings/registry_text.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray hiveWithKeys(int keys) {
    QByteArray text = "Windows Registry Editor Version 5.00\n\n";
    for (int k = 0; k < keys; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Blocked\\Client" +
                QByteArray::number(k) + "]\n";
        text += "\"Name\"=\"workstation-" + QByteArray::number(k) + "\"\n";
        text += "\"Kind\"=dword:00000001\n\n";
    }
    // And one key with as many values.
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Values]\n";
    for (int v = 0; v < keys; ++v)
        text += "\"Value" + QByteArray::number(v) + "\"=dword:00000002\n";
    return text;
}

void Settings_ParseHive(benchmark::State& state) {
    const QByteArray text = hiveWithKeys(int(state.range(0)));
    for (auto _ : state) {
        qx::registry::Key root =
            qx::registry::parse(text, QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("b"));
        benchmark::DoNotOptimize(root.subKeys.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Items per second stay flat from 1 000 to 20 000 keys when reading is linear.
BENCHMARK(Settings_ParseHive)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
