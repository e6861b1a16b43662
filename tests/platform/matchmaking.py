"""A game's matchmaking at the stand-in: tickets, proposals, world joins,
session leaves and the regional measurement, answered with the platform's
protocol-buffer messages (written by Python's protobuf from the JSON form of
each answer). Off until the control call turns it on; scripts for a path
(StandIn.serve) always come first.

Control:
  POST /matchmaking/model {"beacon": "127.0.0.1:port"} turns the model on
      (and forgets its tickets): the regional catalog names one region "eu"
      with that UDP beacon.

Platform routes (with the model on):
  POST /v1/games/{g}/tickets:matchmake    a ticket "t-<n>" of the queue in
      the body, status "proposed", proposal "p-<n>" at version 1
  GET  /v1/matchmaking/tickets/{t}        the ticket (404 when unknown)
  POST /v1/matchmaking/tickets/{t}:accept, :decline   If-Match must be the
      proposal version as an entity tag (else 412); accept: "allocating",
      decline: "cancelled"
  POST /v1/matchmaking/tickets/{t}:cancel   "cancelled"
  POST /v1/matchmaking/tickets/{t}:reissue  a new join ticket, grant
      revision + 1 (409 unless allocated)
  POST /v1/games/{g}/worlds/{w}:join      the game's latest ticket allocated
      into world w, session "s-<w>", the body's generation or 1
  POST|GET /v1/sessions/{s}:leave         the receipt; GET answers it
      completed with proof "world_retired"
  POST /v1/sessions/{s}:launch            the session's scripted launch
      carrier (launch_carriers.py), whether the model is on or not
  GET  /v1/games/{g}/regions, POST /v1/games/{g}/qos-results
"""

import secrets

from aiohttp import web

import launch_carriers

PROTOBUF = [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]]


class Matchmaking:
    def __init__(self, standin, services):
        self.standin = standin
        self.services = services  # player_services.PlayerServices: the message types
        self.beacon = None
        self.tickets = {}
        self.latest = {}  # game -> ticket id
        self.carriers = None  # launch_carriers.LaunchCarriers: the sessions' ":launch" answers

    def answer(self, kind, value, status=200):
        from google.protobuf import json_format
        message = json_format.ParseDict(value, self.services.message(kind))
        return {"status": status, "body_hex": message.SerializeToString().hex(), "headers": PROTOBUF}

    def problem(self, status, code):
        return self.answer("ProblemEnvelope", {"error": {"code": code, "message": code}}, status)

    def decode(self, kind, body):
        message = self.services.message(kind)
        message.ParseFromString(body)
        return message

    async def control_model(self, request):
        wanted = await request.json()
        self.beacon = wanted.get("beacon")
        self.tickets.clear()
        self.latest.clear()
        return web.json_response({"ok": True})

    # ---- Tickets (reached through game_services' ticket route) ----

    def ticket_answer(self, method, segment, headers, body):
        if self.beacon is None:
            return None
        ticket_id, _, action = segment.partition(":")
        ticket = self.tickets.get(ticket_id)
        if ticket is None:
            return self.problem(404, "not_found")
        if method == "GET" and not action:
            return self.answer("TicketResponse", ticket)
        if method != "POST":
            return self.problem(405, "method_not_allowed")
        if action in ("accept", "decline"):
            if headers.get("If-Match") != '"%s"' % ticket.get("proposalVersion", "0"):
                return self.problem(412, "proposal_version_mismatch")
            ticket["status"] = "allocating" if action == "accept" else "cancelled"
        elif action == "cancel":
            ticket["status"] = "cancelled"
        elif action == "reissue":
            if ticket["status"] != "allocated":
                return self.problem(409, "not_allocated")
            ticket["grantRevision"] = str(int(ticket.get("grantRevision", "1")) + 1)
            ticket["joinTicket"] = "jt-" + secrets.token_hex(8)
        else:
            return self.problem(404, "not_found")
        return self.answer("TicketResponse", ticket)

    async def matchmake(self, request):
        body = await request.read()
        default = None
        if self.beacon is not None:
            game = request.match_info["game"]
            create = self.decode("TicketCreateRequest", body)
            number = len(self.tickets) + 1
            ticket_id = "t-%d" % number
            self.tickets[ticket_id] = {
                "ticketId": ticket_id, "gameId": game, "queue": create.queue,
                "buildId": request.headers.get("X-Vantor-Build-ID", ""), "status": "proposed",
                "proposalId": "p-%d" % number, "proposalVersion": "1", "selectedRegion": "eu"}
            self.latest[game] = ticket_id
            default = self.answer("TicketResponse", self.tickets[ticket_id])
        return await self.standin.serve(request, default)

    async def world(self, request):
        body = await request.read()
        default = None
        game, target = request.match_info["game"], request.match_info["world"]
        if self.beacon is not None and target.endswith(":join") and game in self.latest:
            world = target[:-len(":join")]
            join = self.decode("WorldJoinRequest", body)
            ticket = self.tickets[self.latest[game]]
            ticket.update({"status": "allocated", "worldId": world, "sessionId": "s-" + world,
                           "joinTicket": "jt-" + secrets.token_hex(8), "grantRevision": "1",
                           "connectionGeneration": str(join.connection_generation or 1),
                           "endpoint": {"host": "play.example", "port": 7777}})
            default = self.answer("TicketResponse", ticket)
        return await self.standin.serve(request, default)

    async def leave(self, request):
        target = request.match_info["session"]
        if request.method == "POST" and target.endswith(":launch") and self.carriers is not None:
            answer = await self.carriers.answer(request, target[:-len(":launch")])
            if answer is not None:
                return answer
        body = await request.read()
        default = None
        if self.beacon is not None and target.endswith(":leave"):
            session = target[:-len(":leave")]
            if request.method == "POST":
                leave = self.decode("LeaveBody", body)
                generation = leave.connection_generation
            else:
                generation = int(request.query.get("connectionGeneration", "0"))
            receipt = {"operationId": "op-" + session, "sessionId": session,
                       "connectionGeneration": str(generation), "acceptedAt": "2030-01-01T00:00:00Z"}
            default = self.answer("SessionLeaveReceipt", receipt) if request.method == "POST" else \
                self.answer("SessionLeaveStatus", {"receipt": receipt, "completedAt": "2030-01-01T00:00:01Z",
                                                   "proof": "world_retired"})
        return await self.standin.serve(request, default)

    async def regions(self, request):
        default = None
        if self.beacon is not None:
            default = self.answer("QosCatalogResponse", {
                "queue": request.query.get("queue", ""), "buildId": request.headers.get("X-Vantor-Build-ID", ""),
                "challenge": {"id": "ch-" + secrets.token_hex(4), "expiresAt": "2030-01-01T00:00:00Z"},
                "regions": [{"name": "eu", "udpBeacon": self.beacon}]})
        return await self.standin.serve(request, default)

    async def results(self, request):
        await request.read()
        default = None
        if self.beacon is not None:
            default = self.answer("QosProfileResponse", {"status": "fresh", "freshUntil": "2030-01-01T00:10:00Z"})
        return await self.standin.serve(request, default)


def add_routes(platform, control, standin, services, game_services):
    """Adds the routes; call before the stand-in's catch-all route."""
    model = Matchmaking(standin, services)
    game_services.tickets = model
    game_services.messages = services
    platform.router.add_post("/v1/games/{game}/tickets:matchmake", model.matchmake)
    platform.router.add_post("/v1/games/{game}/worlds/{world}", model.world)
    platform.router.add_route("*", "/v1/sessions/{session}", model.leave)
    platform.router.add_get("/v1/games/{game}/regions", model.regions)
    platform.router.add_post("/v1/games/{game}/qos-results", model.results)
    control.router.add_post("/matchmaking/model", model.control_model)
    model.carriers = launch_carriers.add_routes(control, services)
    return model
