// The data server's file: checked, applied to the settings and the account, and asked for the
// promotion due at each play count.
#include "core/consts.h"
#include "fuzzWorld.h"
#include "remote/appsRemoteDataReader.h"
#include "state/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Consts pristine = consts;
    consts = pristine;
    user = AccountRecord{};
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::optional<RemoteData> parsed = appsRemoteDataReader::parse(body);
    if (!parsed) return 0;
    appsRemoteDataReader::applySettings(*parsed);
    pf::Json shown = pf::Json::object();
    for (int play = 0; play <= 12; ++play) {
        const RemotePromo* due = appsRemoteDataReader::duePromo(*parsed, play, shown);
        if (!due) continue;
        fuzz::check(due->im.empty() || appsRemoteDataReader::isSafePicturePath(due->im),
                    "a promotion picture left the server's folder");
        fuzz::check(due->ios.empty() || appsRemoteDataReader::isAppleStoreId(due->ios),
                    "a store id of the wrong form reached a link");
    }
    consts = pristine;
    user = AccountRecord{};
    return 0;
}
