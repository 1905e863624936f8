// Every handler reads its parameters through the request library, which gives the one line a
// 400 says; the worker's own refusals (a clock time the run never shows) are 400s too.
#include "routes.h"

#include <stdio.h>

#include "file_read.h"
#include "jpeg.h"
#include "request.h"

namespace studio {

namespace {

using nlohmann::json;

// Sets status, body and type together, so a handler can end with `return Text(...)`. Headers set
// before it stay: a picture that fails to encode still goes out with the no-store set earlier.
void Text(httplib::Response& res, int status, const std::string& line) {
    res.status = status;
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

void Json(httplib::Response& res, const json& value) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(value.dump(), "application/json");
}

// The worker's answer, or the response that says why there is none.
bool Ask(WorkerClient& worker, const json& request, WorkerAnswer* answer, httplib::Response& res) {
    std::string why;
    WorkerClient::Outcome outcome = worker.Ask(request, answer, &why);
    if (outcome != WorkerClient::kOk) {
        // No answer came back, which may pass, so the client is told to try again in a second. An
        // answer that carries an error, below, is a 400 without this header, as the same request
        // would be refused again.
        res.set_header("Retry-After", "1");
        Text(res, 503, why);
        return false;
    }
    if (protocol::IsError(answer->header, &why)) {
        Text(res, 400, why);
        return false;
    }
    return true;
}

// The worker's answer read as `T`, or the response that says why there is none.
template <typename T>
bool AskFor(WorkerClient& worker, const json& request, WorkerAnswer* answer, T* out, httplib::Response& res) {
    // On false the response is already written, by Ask or by the lines below, and the caller must
    // only return. The answer stays with the caller because its payload or shared picture is used
    // after the header is decoded.
    if (!Ask(worker, request, answer, res)) return false;
    std::string error;
    if (protocol::Decode(answer->header, out, &error)) return true;
    Text(res, 500, "the worker's answer does not read: " + error);
    return false;
}

// The parameters of a request's target, checked before routing.
Params QueryOf(const httplib::Request& req) {
    std::string path, error;
    Params p;
    // The result and the error are dropped because Guard has split the same target before routing
    // and answered 400 if it failed. A route on a server without that guard would take a bad
    // target for one with whatever parameters were read so far.
    SplitTarget(req.target, &path, &p, &error);
    return p;
}

// Only this studio's own address: no other site's page reaches it through the browser under a
// name of its own (DNS rebinding). A change comes from this studio's page only: a form of another
// site can post to the right Host too, but not with its own page's Origin and a JSON type.
httplib::Server::HandlerResponse Guard(const std::string& host, int port, const httplib::Request& req,
                                       httplib::Response& res) {
    // Comes before the other checks and for every method. A request without the header is checked
    // as an empty Host.
    if (!HostAllowed(req.get_header_value("Host"), host, port)) {
        Text(res, 403, "forbidden");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST") {
        if (!OriginAllowed(req.get_header_value("Origin"), host, port)) {
            Text(res, 403, "forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Compares the first 16 characters only, the length of "application/json", so
        // "application/json; charset=utf-8" passes too. A missing header is an empty string, which
        // differs and gets the 415.
        if (req.get_header_value("Content-Type").compare(0, 16, "application/json") != 0) {
            Text(res, 415, "a change is sent as application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    std::string path, error;
    Params params;
    if (!SplitTarget(req.target, &path, &params, &error)) {
        Text(res, 400, error);
        return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled lets the server go on to its routes; Handled above sends the response as it stands
    // and no handler runs.
    return httplib::Server::HandlerResponse::Unhandled;
}

void GuardRequests(httplib::Server* server, const std::string& host, int port) {
    // Runs before a route is looked up, so a wrong Host gets its 403 even on a path that does not
    // exist. The server keeps one such handler: setting another would replace this one. The host
    // is captured by value, as the handler outlives this call.
    server->set_pre_routing_handler(
        [host, port](const httplib::Request& req, httplib::Response& res) { return Guard(host, port, req, res); });
}

void ServePage(httplib::Server* server, const std::string& page) {
    struct PageFile {
        const char* route;
        const char* file;
        const char* type;
    };
    // The file names come from this table and not from the request, so a new file of the page
    // needs a line here before it is served.
    static const PageFile files[] = {{"/", "index.html", "text/html; charset=utf-8"},
                                     {"/studio.js", "studio.js", "text/javascript; charset=utf-8"},
                                     {"/run.js", "run.js", "text/javascript; charset=utf-8"},
                                     {"/settings.js", "settings.js", "text/javascript; charset=utf-8"},
                                     {"/studio.css", "studio.css", "text/css; charset=utf-8"}};
    for (const PageFile& f : files) {
        // Both captures are copies: `f` is a reference in the loop, but capturing it by value
        // copies the entry, so the handler does not depend on the loop.
        server->Get(f.route, [page, f](const httplib::Request& req, httplib::Response& res) {
            std::string error, text;
            if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
            // Read again at each request, so a changed file shows on the next load without a
            // restart; no-cache below makes the browser ask again before it uses its own copy.
            if (!common::ReadWholeFile(page + "/" + f.file, &text)) return Text(res, 500, "the page's file is missing");
            res.set_header("Cache-Control", "no-cache");
            res.set_content(text, f.type);
        });
    }
}

// A raw picture as JPEG: from the memory the worker shares with the server (held until it is
// encoded), or from the answer's payload.
void SendJpeg(const PictureQuery& q, WorkerAnswer* answer, httplib::Response& res) {
    const uint8_t* rgba = answer->picture ? answer->picture : reinterpret_cast<const uint8_t*>(answer->payload.data());
    const size_t size = answer->picture ? answer->pictureSize : answer->payload.size();
    std::string jpeg;
    // The size is checked first because EncodeJpeg is given no length and reads width * 4 bytes
    // for each row: a 640 by 360 picture must be exactly 921600 bytes. The cast makes the whole
    // product a size_t, so it does not overflow an int.
    if (size != (size_t)q.width * q.height * 4 || !EncodeJpeg(rgba, q.width, q.height, q.quality, &jpeg))
        return Text(res, 500, "cannot encode the picture");
    // The JPEG is a copy of its own by now, so the shared memory can be let go before the response
    // is sent. A picture from the payload may come with no lock held, hence the question first. On
    // the failure above, the lock goes with the caller's answer.
    if (answer->pictureLock.owns_lock()) answer->pictureLock.unlock();
    res.set_content(std::move(jpeg), "image/jpeg");
}

void Picture(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    PictureQuery q;
    std::string error;
    if (!ParsePictureQuery(QueryOf(req), studio->frames(), &q, &error)) return Text(res, 400, error);
    // Before the page's changes: from the worker of the files alone.
    WorkerClient* worker = q.before ? studio->WorkerBefore(&error) : &studio->worker();
    // Only the worker from before the changes can be missing; the other branch takes the address
    // of a reference.
    if (!worker) return Text(res, 503, error);
    WorkerAnswer answer;
    protocol::PictureAnswer picture;
    // The cast hands Encode only the request part of the query; what PictureQuery adds to it stays
    // on this side.
    if (!AskFor(*worker, protocol::Encode(static_cast<const protocol::PictureRequest&>(q)), &answer, &picture, res))
        return;
    res.set_header("Cache-Control", "no-store");
    // The body is the picture alone, so the frame and the clock travel as headers. They are the
    // worker's, from its answer, not the query's.
    res.set_header("X-Frame", std::to_string(picture.frame));
    res.set_header("X-Clock", picture.clock);
    // Where the time went, for the benchmarks: the worker's playing, drawing and encoding.
    char timing[128];
    snprintf(timing, sizeof timing, "play=%.1f draw=%.1f encode=%.1f", picture.playMs, picture.drawMs,
             picture.encodeMs);
    res.set_header("X-Worker-Ms", timing);
    // A lossless picture is already a PNG in the payload and is passed on without decoding. Moving
    // it is fine as the answer is not used again.
    if (q.lossless) return res.set_content(std::move(answer.payload), "image/png");
    SendJpeg(q, &answer, res);
}

void State(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
    Json(res, studio->State());
}

void FrameValues(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    protocol::FrameRequest request;
    std::string error;
    if (!ParseFrameQuery(QueryOf(req), studio->frames(), &request.when, &error)) return Text(res, 400, error);
    WorkerAnswer answer;
    protocol::FrameAnswer frame;
    if (!AskFor(studio->worker(), protocol::Encode(request), &answer, &frame, res)) return;
    const json columns = studio->worker().hello().columns;
    // In the trace's order: [column, value] pairs.
    json values = json::array();
    // Names from the worker's hello and values from its answer are matched by position, stopping
    // at the shorter: 3 columns and 2 fields give 2 pairs. Pairs in an array keep this order,
    // where a JSON object would sort its keys. `values` must start as an array: pushing two items
    // onto an object would add a member instead.
    for (size_t i = 0; i < columns.size() && i < frame.fields.size(); i++)
        values.push_back({columns[i], frame.fields[i]});
    Json(res, {{"frame", frame.frame},
               {"clock", frame.clock},
               {"caption", frame.caption},
               {"month", frame.month},
               {"values", values}});
}

void WorkerStatus(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
    WorkerAnswer answer;
    protocol::StatusAnswer status;
    if (!AskFor(studio->worker(), protocol::Encode(protocol::StatusRequest()), &answer, &status, res)) return;
    // Decoded and encoded again rather than passed through, so the page gets the fields of
    // StatusAnswer and nothing else the header may hold.
    Json(res, protocol::Encode(status));
}

void Timeline(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
    WorkerAnswer answer;
    protocol::TimelineAnswer timeline;
    if (!AskFor(studio->worker(), protocol::Encode(protocol::TimelineRequest()), &answer, &timeline, res)) return;
    Json(res, {{"frames", studio->frames()}, {"marks", timeline.marks}});
}

// One body for the whole run: its JSON header on a line, spaces up to a multiple of four bytes,
// then the worker's floats as they came.
void Curves(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
    WorkerAnswer answer;
    protocol::CurvesAnswer curves;
    if (!AskFor(studio->worker(), protocol::Encode(protocol::CurvesRequest()), &answer, &curves, res)) return;
    // One float for each column and each step up to `through`: 3 columns and 100 steps must be
    // 1200 bytes. Without this check a reader that finds the columns by their offsets would read
    // wrong values.
    if (answer.payload.size() != curves.columns.size() * (size_t)curves.through * sizeof(float))
        return Text(res, 500, "the worker's curves do not fit their columns");
    std::string body = protocol::Encode(curves).dump();
    // Leaves room for the newline, so that header, spaces and newline end on a multiple of four:
    // 61 bytes take 2 spaces and the newline, making 64; 63 take none. The floats then start
    // aligned, as a Float32Array over the body requires. The dump holds no raw newline, so the
    // first one ends the header.
    body.append(3 - body.size() % 4, ' ');
    body += '\n';
    body += answer.payload;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(body), "application/octet-stream");
}

void Texture(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string name, error;
    if (!ParseTextureQuery(QueryOf(req), &name, &error)) return Text(res, 400, error);
    // By its name in the database the worker plays, as the game finds it.
    const std::shared_ptr<const SkyTextures> textures = studio->skyTextures();
    // `t` points into the database, which the local shared_ptr keeps alive until the response is
    // filled, even if the studio takes up another one meanwhile. No database at all is answered
    // like an unknown name.
    const SkyTexture* t = textures ? textures->Find(name) : nullptr;
    if (!t) return Text(res, 404, "name: no texture " + name + " in the sky's database");
    if (t->thumbnail.empty())
        return Text(res, 404,
                    "name: the texture " + name + " is " + t->encoding + ", which the studio does not decode");
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(t->thumbnail.begin(), t->thumbnail.end()), "image/png");
}

void Events(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
    res.set_header("Cache-Control", "no-store");
    // The provider below is called again and again after this function has returned, so the last
    // number sent lives on the heap, one for each stream. -1 means nothing sent yet.
    auto seen = std::make_shared<long>(-1);
    res.set_chunked_content_provider("text/event-stream", [studio, seen](size_t, httplib::DataSink& sink) {
        long now = studio->sequence();
        // The first call does not wait, so a new client gets the current number at once. Later
        // calls wait up to 15 seconds for another number; a false return ends the stream.
        if (*seen >= 0 && !studio->WaitForChange(*seen, 15000, &now)) return false;
        // From sequence 7: the first call sends "data: 7", a quiet wait sends the "still here"
        // line, which browsers skip as a comment, and a change then sends "data: 8". The quiet
        // line also finds out a client that has gone. The event carries the number only, and
        // `retry` has the browser reconnect after a second.
        std::string event =
            now == *seen ? ": still here\n\n" : "retry: 1000\nevent: state\ndata: " + std::to_string(now) + "\n\n";
        *seen = now;
        // A failed write returns false and ends the stream. Nothing is lost by having set `seen`
        // already, since a new connection starts from -1 again.
        return sink.write(event.data(), event.size());
    });
}

void ServeViews(httplib::Server* server, Studio* studio) {
    using Handler = void (*)(Studio*, const httplib::Request&, httplib::Response&);
    static const std::pair<const char*, Handler> views[] = {
        {"/picture", Picture}, {"/api/state", State}, {"/api/frame", FrameValues}, {"/api/worker", WorkerStatus},
        {"/texture", Texture}, {"/events", Events},   {"/api/timeline", Timeline}, {"/api/curves", Curves}};
    for (const auto& v : views) {
        Handler handle = v.second;
        // The studio is captured as a bare pointer, so it must outlive the last request, streams
        // of events included.
        server->Get(v.first, [studio, handle](const httplib::Request& req, httplib::Response& res) {
            handle(studio, req, res);
        });
    }
}

void AddChange(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    Change c;
    std::string error;
    if (!ParseChange(req.body, studio->frames(), &c, &error)) return Text(res, 400, error);
    // One error string serves two kinds of failure, told apart by how it begins: "frame:" puts the
    // fault in the request and gives a 400, anything else a 503. Rewording that prefix where the
    // error is made would change the status.
    if (!studio->AddChange(c, &error)) return Text(res, error.compare(0, 6, "frame:") == 0 ? 400 : 503, error);
    Json(res, {{"ok", true}, {"line", c.line}});
}

void ClearChanges(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error;
    if (!studio->ClearChanges(&error)) return Text(res, 503, error);
    Json(res, {{"ok", true}});
}

void ChangeSetting(Studio* studio, const httplib::Request& req, httplib::Response& res) {
    SettingChange c;
    std::string error;
    // ReadsSetting runs only on a change that parsed, and either refusal is a 400. A change that
    // passes both and still fails, below, is a 500.
    if (!ParseSettingChange(req.body, &c, &error) || !studio->ReadsSetting(c, &error)) return Text(res, 400, error);
    if (!studio->ChangeSetting(c, &error)) return Text(res, 500, error);
    Json(res, {{"ok", true}});
}

void DiscardSettings(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error;
    if (!studio->DiscardSettings(&error)) return Text(res, 500, error);
    Json(res, {{"ok", true}});
}

void DefaultSettings(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error;
    if (!studio->DefaultSettings(&error)) return Text(res, 500, error);
    Json(res, {{"ok", true}});
}

void SaveSettings(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error;
    if (!studio->SaveSettings(&error)) return Text(res, 500, error);
    Json(res, {{"ok", true}, {"path", studio->settingsPath()}});
}

void SaveScenario(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error, path;
    if (!studio->SaveScenario(&path, &error)) return Text(res, 500, error);
    Json(res, {{"ok", true}, {"path", path}});
}

// A refused pack is a 409 with the refusal's line; one that cannot be written a 500.
void ExportPack(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string path, line;
    bool refused = false;
    // `refused` starts false, so a failure that does not set it counts as a 500. `line` holds the
    // reason on failure and is sent with the path on success.
    if (!studio->ExportPack(&path, &line, &refused)) return Text(res, refused ? 409 : 500, line);
    Json(res, {{"ok", true}, {"path", path}, {"line", line}});
}

void Restart(Studio* studio, const httplib::Request&, httplib::Response& res) {
    std::string error;
    if (!studio->Restart("asked for on the page", &error)) return Text(res, 500, error);
    Json(res, {{"ok", true}});
}

// The changes take no parameters; their bodies are theirs to read.
void ServeChanges(httplib::Server* server, Studio* studio) {
    using Handler = void (*)(Studio*, const httplib::Request&, httplib::Response&);
    static const std::pair<const char*, Handler> changes[] = {{"/api/change", AddChange},
                                                              {"/api/changes/clear", ClearChanges},
                                                              {"/api/settings", ChangeSetting},
                                                              {"/api/settings/discard", DiscardSettings},
                                                              {"/api/settings/defaults", DefaultSettings},
                                                              {"/api/settings/save", SaveSettings},
                                                              {"/api/scenario/save", SaveScenario},
                                                              {"/api/pack/export", ExportPack},
                                                              {"/api/restart", Restart}};
    for (const auto& c : changes) {
        Handler handle = c.second;
        // Registered for POST alone, which is what Guard's Origin and type checks cover; a change
        // offered by GET would pass by them.
        server->Post(c.first, [studio, handle](const httplib::Request& req, httplib::Response& res) {
            std::string error;
            // Checked before the handler runs, so a request with a stray parameter, such as
            // /api/restart?now=1, changes nothing.
            if (!NoParams(QueryOf(req), &error)) return Text(res, 400, error);
            handle(studio, req, res);
        });
    }
}

void ServeErrors(httplib::Server* server) {
    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The server calls this for the handlers' own errors too, so the empty body is what marks
        // a path without a route; a 404 from Texture keeps its line.
        if (res.status == 404 && res.body.empty()) Text(res, 404, "no such page");
    });
}

}  // namespace

// Call it before serving starts. `port` must be the port really bound, not the 0 that asks for a
// free one, because Guard compares Host and Origin with it. The host is read from the studio's
// options, so these must be set by then.
void AddRoutes(httplib::Server* server, Studio* studio, const std::string& page, int port) {
    GuardRequests(server, studio->options().host, port);
    ServePage(server, page);
    ServeViews(server, studio);
    ServeChanges(server, studio);
    ServeErrors(server);
}

}  // namespace studio
