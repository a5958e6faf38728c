/*
 * Gives each test its own machine and user store files inside a fresh temporary directory by
 * pointing two environment variables at them before the test body runs. SetUp saves the old values
 * before overwriting them, TearDown puts each one back or unsets it if it was unset, and the
 * helpers write and read the machine file directly.
 */
#pragma once
// A fixture that points both hives at files in a temporary folder, so that tests
// never touch the real /etc/quilvex or ~/.config.

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/settings_store.h"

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
        // Captured before the qputenv calls below, since afterwards the old values are gone; an
        // unset variable is kept as nullopt so TearDown can unset it rather than leave it set to
        // an empty value.
        saved_[0] = saveEnv("QUILVEX_MACHINE_STORE");
        saved_[1] = saveEnv("QUILVEX_USER_STORE");
        machinePath_ = dir_.filePath(QStringLiteral("etc/machine.reg"));
        userPath_ = dir_.filePath(QStringLiteral("home/user.reg"));
        qputenv("QUILVEX_MACHINE_STORE", machinePath_.toUtf8());
        qputenv("QUILVEX_USER_STORE", userPath_.toUtf8());
    }
    void TearDown() override {
        restoreEnv("QUILVEX_MACHINE_STORE", saved_[0]);
        restoreEnv("QUILVEX_USER_STORE", saved_[1]);
    }

    static std::optional<QByteArray> saveEnv(const char* name) {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }
    static void restoreEnv(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    // Puts `bytes` into the machine hive's file.
    void writeMachineFile(const QByteArray& bytes) {
        // The etc/ and home/ subfolders do not exist in a fresh temporary directory, so the parent
        // folder is created before the write.
        QDir().mkpath(QFileInfo(machinePath_).absolutePath());
        writeFileAtomically(machinePath_, bytes);
    }
    QByteArray machineFile() const {
        // A missing or unreadable file comes back as an empty array instead of an exception, so a
        // test can compare against empty after nothing was written.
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
    // Index 0 holds the machine variable and index 1 the user variable, matching the order SetUp
    // saves them in.
    std::optional<QByteArray> saved_[2];
};

}  // namespace qx
