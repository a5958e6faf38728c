#pragma once
// A fixture that points both hives at files in a temporary folder, so that tests
// never touch the real /etc/quilvex or ~/.config.

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/settings_store.h"
#include "tests/support/scoped_env.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace qx {

class TempStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        machinePath_ = dir_.filePath(QStringLiteral("etc/machine.reg"));
        userPath_ = dir_.filePath(QStringLiteral("home/user.reg"));
        machineStore_.emplace("QUILVEX_MACHINE_STORE", machinePath_.toUtf8());
        userStore_.emplace("QUILVEX_USER_STORE", userPath_.toUtf8());
    }
    void TearDown() override {
        machineStore_.reset();
        userStore_.reset();
    }

    // Puts `bytes` into the machine hive's file.
    void writeMachineFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(machinePath_).absolutePath());
        writeFileAtomically(machinePath_, bytes);
    }
    QByteArray machineFile() const {
        try {
            return readWholeFile(machinePath_);
        } catch (const Error&) {
            return {};
        }
    }
    QString machineText() const { return QString::fromUtf8(machineFile()); }

    QTemporaryDir dir_;
    QString machinePath_;
    QString userPath_;

private:
    std::optional<qx::testing::ScopedEnv> machineStore_;
    std::optional<qx::testing::ScopedEnv> userStore_;
};

}  // namespace qx
