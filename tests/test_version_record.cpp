// The version record that the built program carries, read back from the file
// the way anyone can: readelf prints its ELF package-metadata note.

#include "version_record.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Runs readelf on the built program through a shell and returns everything it printed. The 2>&1
// folds error text into the result, so a readelf failure shows up in the assertion messages. If
// popen itself fails, the result is empty and the first assertion below fails.
std::string notesOfTheProgram()
{
    // Both paths are wrapped in single quotes so the shell passes each one as a single word, even
    // if it contains spaces.
    const std::string command = std::string("'") + CORVANE_READELF + "' --notes '" + CORVANE_PROGRAM + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        // Each fgets call reads at most 4095 characters plus the terminator. A longer line arrives
        // over several calls and is appended piece by piece, so the output still holds whole
        // lines.
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            output += buffer.data();
        pclose(pipe);
    }
    return output;
}

QString qs(std::string_view s)
{
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

TEST(VersionRecord, ReadelfShowsAllOfIt)
{
    const std::string notes = notesOfTheProgram();
    ASSERT_NE(notes.find("Displaying notes found in: .note.package"), std::string::npos) << notes;
    ASSERT_NE(notes.find("FDO_PACKAGING_METADATA"), std::string::npos) << notes;
    constexpr std::string_view label = "Packaging Metadata: ";
    const std::size_t at = notes.find(label);
    ASSERT_NE(at, std::string::npos) << notes;
    const std::size_t start = at + label.size();
    // The JSON is the rest of the label's line. If no newline follows, npos minus start is a huge
    // count, and substr clamps it to the end of the string.
    const std::string json = notes.substr(start, notes.find('\n', start) - start);

    QJsonParseError error;
    const QJsonDocument record = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    const QJsonObject expected{
        {"name", "corvane"},
        {"version", "1.0.0.0"},
        {"fileVersion", "1.00"},
        {"fileVersionNumber", "1.0.0.0"},
        {"productVersion", "1.00"},
        {"productVersionNumber", "1.0.0.0"},
        {"productName", "Tamrel"},
        {"internalName", "Corvane"},
        {"language", "en-US"},
    };
    // QJsonObject equality compares keys and values without regard to order, so a missing or extra
    // key fails the test just as a wrong value does.
    EXPECT_EQ(record.object(), expected) << json;

    // What the program itself reads comes from the same values.
    EXPECT_EQ(qs(program::kVersion.fileVersion), expected["fileVersion"].toString());
    EXPECT_EQ(qs(program::kVersion.productVersion), expected["productVersion"].toString());
    EXPECT_EQ(qs(program::kVersion.productName), expected["productName"].toString());
    EXPECT_EQ(qs(program::kVersion.internalName), expected["internalName"].toString());
    EXPECT_EQ(qs(program::kVersion.language), expected["language"].toString());
}

} // namespace
