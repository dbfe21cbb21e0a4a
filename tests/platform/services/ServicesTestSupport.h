#pragma once
// Small helpers of the services' tests (and the sharing flows' that use the services):
// commands run through the shell (ffmpeg, ffprobe, python3's mail parser), whole files,
// test videos and mails read back.
#include "platform/foundation/JSON.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolders.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace servicestest {

using testenv::CommandResult;
using testenv::quoted;
using testenv::run;

using testenv::readFile;
using testenv::writeFile;

// Videos made once per test program by ffmpeg: 1 s of test picture and tone in each of
// the forms named, and a text file named like a video. Kept for the whole program.
inline const std::string& videoFolder() {
    static const std::string folder = [] {
        const std::string dir = (testenv::scratchRoot() / "videos").string();
        std::filesystem::create_directories(dir);
        const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 ";
        const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=11025:duration=1 ";
        const std::map<std::string, std::string> made = {
            {"take.mp4", picture + tone + "-c:v mpeg4 -c:a aac"},
            {"take.avi", picture + tone + "-c:v mjpeg -c:a pcm_s16le"},
            {"mpeg2.avi", picture + tone + "-c:v mpeg2video -c:a pcm_s16le"},
            {"mp2.avi", picture + tone + "-c:v mjpeg -c:a mp2"},
            {"silent.mp4", picture + "-c:v mpeg4"},
            {"sound.m4a", tone + "-c:a aac"},
        };
        for (const auto& [name, arguments] : made) {
            const std::string command =
                "ffmpeg -nostdin -v error -y " + arguments + " " + quoted(dir + "/" + name);
            if (run(command).status != 0) ADD_FAILURE() << "cannot make " << name << ": " << command;
        }
        writeFile(dir + "/text.mp4", "not a video at all\n");
        return dir;
    }();
    return folder;
}

// What python3's email package reads out of a message file.
struct ParsedMail {
    std::string from, to, subject, body;
    struct Attachment {
        std::string fileName, contentType, sha1;
    };
    std::vector<Attachment> attachments;
    // The Message-ID field as it stands, and the faults python3's parser found in it.
    std::string messageId;
    int messageIdDefects = 0;
};

inline ParsedMail parseMail(const std::string& file) {
    const char* script = R"(
import email, email.policy, hashlib, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
out = {'from': str(m['From'] or ''), 'to': str(m['To'] or ''), 'subject': str(m['Subject'] or ''),
       'body': m.get_body(('plain', 'html')).get_content(), 'attachments': [],
       'message_id': str(m['Message-ID'] or ''),
       'message_id_defects': len(m['Message-ID'].defects) if m['Message-ID'] is not None else 0}
for part in m.iter_attachments():
    out['attachments'].append({'name': part.get_filename() or '', 'type': part.get_content_type(),
                               'sha1': hashlib.sha1(part.get_payload(decode=True)).hexdigest()})
print(json.dumps(out))
)";
    const CommandResult r = run("/usr/bin/python3 -c " + quoted(script) + " " + quoted(file));
    EXPECT_EQ(r.status, 0) << "python3 could not read " << file;
    ParsedMail parsed;
    const auto json = plat::parseJSON(r.output);
    if (!json) return parsed;
    auto text = [&](const plat::PropertyValue& dict, const char* key) {
        const plat::PropertyValue* v = dict.find(key);
        return v != nullptr && v->isString() ? v->asString() : std::string();
    };
    parsed.from = text(*json, "from");
    parsed.to = text(*json, "to");
    parsed.subject = text(*json, "subject");
    parsed.body = text(*json, "body");
    if (const plat::PropertyValue* list = json->find("attachments"))
        for (const plat::PropertyValue& a : list->asArray())
            parsed.attachments.push_back({text(a, "name"), text(a, "type"), text(a, "sha1")});
    parsed.messageId = text(*json, "message_id");
    if (const plat::PropertyValue* defects = json->find("message_id_defects");
        defects && defects->isInteger())
        parsed.messageIdDefects = int(defects->asInteger());
    return parsed;
}

// A message as sent (`data`), written into `folder` and read back.
inline ParsedMail parseMailData(const std::string& data, const std::string& folder) {
    const std::string path = folder + "/received.eml";
    writeFile(path, data);
    return parseMail(path);
}

} // namespace servicestest
