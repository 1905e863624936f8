// Every handler reads its parameters through the request library, which gives the one line a
// 400 says; the worker's own refusals (a clock time the run never shows) are 400s too.
#include "routes.h"

#include <stdio.h>

#include "file_io.h"
#include "jpeg.h"
#include "request.h"

namespace studio {

namespace {

using nlohmann::json;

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
bool Ask(Studio* studio, const json& request, WorkerAnswer* answer, httplib::Response& res) {
    std::string why;
    WorkerClient::Outcome outcome = studio->worker().Ask(request, answer, &why);
    if (outcome != WorkerClient::kOk) {
        res.set_header("Retry-After", "1");
        Text(res, 503, why);
        return false;
    }
    if (answer->header.contains("error")) {
        Text(res, 400, answer->header.value("error", ""));
        return false;
    }
    return true;
}

json FrameRequest(const char* op, const FrameChoice& when) {
    json r = {{"op", op}};
    if (when.atMinute >= 0)
        r["at"] = when.atMinute;
    else
        r["frame"] = when.frame;
    return r;
}

}  // namespace

void AddRoutes(httplib::Server* server, Studio* studio, const std::string& page, int port) {
    const std::string host = studio->options().host;
    server->set_pre_routing_handler([host, port](const httplib::Request& req, httplib::Response& res) {
        // Only this studio's own address: no other site's page reaches it through the browser
        // under a name of its own (DNS rebinding).
        if (!HostAllowed(req.get_header_value("Host"), host, port)) {
            Text(res, 403, "forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST") {
            // A change comes from this studio's page only: a form of another site can post
            // to the right Host too, but not with its own page's Origin and a JSON type.
            if (!OriginAllowed(req.get_header_value("Origin"), host, port)) {
                Text(res, 403, "forbidden");
                return httplib::Server::HandlerResponse::Handled;
            }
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
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto params = [](const httplib::Request& req) {
        std::string path, error;
        Params p;
        SplitTarget(req.target, &path, &p, &error);  // checked before routing
        return p;
    };

    struct PageFile {
        const char* route;
        const char* file;
        const char* type;
    };
    static const PageFile files[] = {{"/", "index.html", "text/html; charset=utf-8"},
                                     {"/studio.js", "studio.js", "text/javascript; charset=utf-8"},
                                     {"/studio.css", "studio.css", "text/css; charset=utf-8"}};
    for (const PageFile& f : files) {
        server->Get(f.route, [page, f, params](const httplib::Request& req, httplib::Response& res) {
            std::string error, text;
            if (!NoParams(params(req), &error)) return Text(res, 400, error);
            if (!ReadWholeFile(page + "/" + f.file, &text)) return Text(res, 500, "the page's file is missing");
            res.set_header("Cache-Control", "no-cache");
            res.set_content(text, f.type);
        });
    }

    server->Get("/picture", [studio, params](const httplib::Request& req, httplib::Response& res) {
        PictureQuery q;
        std::string error;
        if (!ParsePictureQuery(params(req), studio->frames(), &q, &error)) return Text(res, 400, error);
        json request = FrameRequest("picture", q.when);
        request.update({{"width", q.width},
                        {"height", q.height},
                        {"yaw", q.yaw},
                        {"pitch", q.pitch},
                        {"fov", q.fov},
                        {"caption", q.caption},
                        {"format", q.lossless ? "png" : "rgba"}});
        WorkerAnswer answer;
        if (!Ask(studio, request, &answer, res)) return;
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Frame", std::to_string(answer.header.value("frame", 0L)));
        res.set_header("X-Clock", answer.header.value("clock", ""));
        // Where the time went, for the benchmarks: the worker's playing, drawing and encoding.
        const json& ms = answer.header["ms"];
        char timing[128];
        snprintf(timing, sizeof timing, "play=%.1f draw=%.1f encode=%.1f", ms.value("play", 0.0), ms.value("draw", 0.0),
                 ms.value("encode", 0.0));
        res.set_header("X-Worker-Ms", timing);
        if (q.lossless) {
            res.set_content(std::move(answer.payload), "image/png");
            return;
        }
        const uint8_t* rgba = answer.picture ? answer.picture : reinterpret_cast<const uint8_t*>(answer.payload.data());
        const size_t size = answer.picture ? answer.pictureSize : answer.payload.size();
        std::string jpeg;
        if (size != (size_t)q.width * q.height * 4 || !EncodeJpeg(rgba, q.width, q.height, q.quality, &jpeg))
            return Text(res, 500, "cannot encode the picture");
        if (answer.pictureLock.owns_lock()) answer.pictureLock.unlock();
        res.set_content(std::move(jpeg), "image/jpeg");
    });

    server->Get("/api/state", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        Json(res, studio->State());
    });

    server->Get("/api/frame", [studio, params](const httplib::Request& req, httplib::Response& res) {
        FrameChoice when;
        std::string error;
        if (!ParseFrameQuery(params(req), studio->frames(), &when, &error)) return Text(res, 400, error);
        WorkerAnswer answer;
        if (!Ask(studio, FrameRequest("frame", when), &answer, res)) return;
        json columns = studio->worker().hello().value("columns", json::array());
        // In the trace's order: [column, value] pairs.
        json values = json::array();
        const json& fields = answer.header["fields"];
        for (size_t i = 0; i < columns.size() && i < fields.size(); i++) values.push_back({columns[i], fields[i]});
        Json(res, {{"frame", answer.header["frame"]},
                   {"clock", answer.header["clock"]},
                   {"caption", answer.header["caption"]},
                   {"month", answer.header["month"]},
                   {"values", values}});
    });

    server->Get("/api/worker", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        WorkerAnswer answer;
        if (!Ask(studio, {{"op", "status"}}, &answer, res)) return;
        Json(res, answer.header);
    });

    server->Get("/texture", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string name, error, bytes;
        if (!ParseTextureQuery(params(req), &name, &error)) return Text(res, 400, error);
        // By its name in the sky folder, as the game's texture database finds it.
        if (!ReadWholeFile(studio->options().files + "/texdb/celestrova/" + name + ".png", &bytes))
            return Text(res, 404, "name: no texture " + name + " in the sky folder");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::move(bytes), "image/png");
    });

    server->Get("/events", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        res.set_header("Cache-Control", "no-store");
        auto seen = std::make_shared<long>(-1);
        res.set_chunked_content_provider("text/event-stream", [studio, seen](size_t, httplib::DataSink& sink) {
            long now = studio->sequence();
            if (*seen >= 0 && !studio->WaitForChange(*seen, 15000, &now)) return false;
            std::string event =
                now == *seen ? ": still here\n\n" : "retry: 1000\nevent: state\ndata: " + std::to_string(now) + "\n\n";
            *seen = now;
            return sink.write(event.data(), event.size());
        });
    });

    auto change = [server](const char* route, std::function<void(const httplib::Request&, httplib::Response&)> f) {
        server->Post(route, [f](const httplib::Request& req, httplib::Response& res) { f(req, res); });
    };
    change("/api/change", [studio, params](const httplib::Request& req, httplib::Response& res) {
        Change c;
        std::string error;
        if (!NoParams(params(req), &error) || !ParseChange(req.body, studio->frames(), &c, &error))
            return Text(res, 400, error);
        if (!studio->AddChange(c, &error)) return Text(res, error.compare(0, 6, "frame:") == 0 ? 400 : 503, error);
        Json(res, {{"ok", true}, {"line", c.line}});
    });
    change("/api/changes/clear", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        if (!studio->ClearChanges(&error)) return Text(res, 503, error);
        Json(res, {{"ok", true}});
    });
    change("/api/settings", [studio, params](const httplib::Request& req, httplib::Response& res) {
        SettingChange c;
        std::string error;
        if (!NoParams(params(req), &error) || !ParseSettingChange(req.body, &c, &error)) return Text(res, 400, error);
        if (!studio->ChangeSetting(c, &error)) return Text(res, 400, error);
        Json(res, {{"ok", true}});
    });
    change("/api/settings/discard", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        studio->DiscardSettings();
        Json(res, {{"ok", true}});
    });
    change("/api/settings/save", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        if (!studio->SaveSettings(&error)) return Text(res, 500, error);
        Json(res, {{"ok", true}, {"path", studio->State()["files"]["settings"]}});
    });
    change("/api/scenario/save", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error, path;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        if (!studio->SaveScenario(&path, &error)) return Text(res, 500, error);
        Json(res, {{"ok", true}, {"path", path}});
    });
    change("/api/restart", [studio, params](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!NoParams(params(req), &error)) return Text(res, 400, error);
        studio->Restart("asked for on the page");
        Json(res, {{"ok", true}});
    });

    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404 && res.body.empty()) Text(res, 404, "no such page");
    });
}

}  // namespace studio
