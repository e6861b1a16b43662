"""The hosted checkout's pages as the test builds reach them:
"https://checkout.vantor.test/c/pay/<id>" (Sparks) and ".../g/pay/<id>"
(games), through the stand-in's web proxy with the run's certificate.

What the page does comes from its session id, "cs_test_<act>…":
- "cs_test_return…": goes to the address in its fragment ("#to=" and the
  address, percent-encoded), as the provider sends the payer back;
- "cs_test_popup…": asks for a new window when clicked anywhere (a
  pop-up needs the payer's gesture);
- "cs_test_download…": asks for a file as an attachment;
- any other: stays, showing its order.
The control port's "GET /checkout/hits" lists the paths asked for."""

import urllib.parse

from aiohttp import web

CHECKOUT_HOST = "checkout.vantor.test"


def page(script, body=""):
    text = ("<!doctype html><meta charset=utf-8><title>Checkout (stand-in)</title>"
            "<p id=pay>Pay with the stand-in.</p>" + body)
    if script:
        text += f"<script>{script}</script>"
    return web.Response(text=text, content_type="text/html")


class CheckoutPages:
    def __init__(self):
        self.hits = []

    async def answer(self, request):
        self.hits.append(request.path_qs)
        session = request.path.rsplit("/", 1)[-1]
        if request.query.get("file") == "1":
            return web.Response(body=b"receipt\n", content_type="application/octet-stream",
                                headers={"Content-Disposition": 'attachment; filename="receipt.bin"'})
        if session.startswith("cs_test_return"):
            return page("const to = new URLSearchParams(location.hash.slice(1)).get('to');"
                        "if (to) location.href = to;")
        if session.startswith("cs_test_popup"):
            return page("", "<a id=open href='https://www.vantor.test/' target=_blank "
                            "style='position:fixed;inset:0'>Continue</a>")
        if session.startswith("cs_test_download"):
            return page("location.href = location.pathname + '?file=1';")
        return page("")

    async def control_hits(self, request):
        return web.json_response(self.hits)


def return_url(session_url, target):
    """A "cs_test_return" page's address that sends the payer to target."""
    return session_url + "#" + urllib.parse.urlencode({"to": target})


def add_routes(control, web_hosts):
    pages = CheckoutPages()
    for prefix in ("/c/pay/*", "/g/pay/*"):
        web_hosts.add(CHECKOUT_HOST, prefix, pages.answer)
    control.router.add_get("/checkout/hits", pages.control_hits)
    return pages
