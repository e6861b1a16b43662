#!/usr/bin/python3
"""Store-page bodies and pictures for the catalogue's tests and the stand-in.

The store pages are protocol-buffer bodies built by Python's protobuf from
the daemon's own store.proto (compiled here with protoc): one sound page of
a game's items, sections and bundles, and pages that each break one rule.
The pictures are drawn here: a PNG written byte by byte, and the same
picture as JPEG (ImageMagick) and WebP (cwebp).

Usage: store_fixtures.py PROTO_DIR OUT_DIR [API_ORIGIN CDN_ORIGIN]
writes OUT_DIR/pages/<name>.pb and OUT_DIR/pictures/picture.{png,jpg,webp}.
"""

import json
import os
import struct
import subprocess
import sys
import zlib

os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")

import proto_modules  # noqa: E402

GAME = "game_alpha"


def load_store_module(proto_dir, out=None):
    return proto_modules.compiled(proto_dir, [os.path.join(proto_dir, "store.proto")], ["store_pb2"], out)[0]


def image_url(origin, game, item, size=512, image="img_1"):
    return f"{origin}/v1/games/{game}/store/items/{item}/publications/pub_1/images/{image}/variants/{size}"


def medium(pb, origin, game, item, kind="IMAGE", sizes=(256, 512), image="img_1", url=None):
    variants = [{"size": s, "url": url or image_url(origin, game, item, s, image)} for s in sizes]
    return pb.StoreMedia(asset_id=f"asset_{item}_{image}", kind=kind,
                         url=f"{origin}/v1/games/{game}/store/items/{item}/source",
                         expires_at="2030-01-01T00:00:00Z", variants=json.dumps(variants).encode())


def sound_page(pb, cdn, game=GAME):
    GAME = game  # noqa: N806
    page = pb.StorePage(next_cursor="cursor_2")
    sword = page.items.add(item_id="item_sword", game_id=GAME, name="Ember Sword",
                           description="A blade that glows.\nWarm to the touch.", background_color="#A0b1C2",
                           slug="ember-sword")
    sword.tags.values.extend(["weapon", ""])
    sword.media.append(medium(pb, cdn, GAME, "item_sword"))
    sword.price.CopyFrom(pb.StorePrice(sparks_amount=120, zone_id="zone-eu", offer_id="offer_sword"))
    shield = page.items.add(item_id="item_shield", game_id=GAME, name="Oak Shield", description="Sturdy.")
    shield.media.append(medium(pb, cdn, GAME, "item_shield", kind="image"))
    shield.media.append(medium(pb, cdn, GAME, "item_shield", image="img_2"))
    shield.price.CopyFrom(pb.StorePrice(sparks_amount=80, zone_id="zone-eu", offer_id="offer.shield",
                                        list_sparks_amount=100, sale_ends_at="2030-05-01T12:00:00Z"))
    page.sections.add(key="featured", name="Featured", item_ids=["item_sword", "item_other_game"])
    bundle = page.bundles.add(key="starter-pack", version="bv_1", name="Starter Pack", description="Both of them.")
    bundle.contents.add(item_id="item_sword", name="Ember Sword", quantity=1,
                        media=[medium(pb, cdn, GAME, "item_sword")])
    bundle.contents.add(item_id="item_shield", name="Oak Shield", quantity=2)
    bundle.price.CopyFrom(pb.StorePrice(sparks_amount=150, zone_id="zone-eu", list_sparks_amount=200,
                                        sale_ends_at="2030-05-01T12:00:00Z"))
    bundle.available_until = "2030-06-01T00:00:00Z"
    return page


def broken_pages(pb, cdn):
    """Each a copy of the sound page with one rule broken."""
    pages = {}

    def variant(name, change):
        page = sound_page(pb, cdn)
        change(page)
        pages[name] = page

    variant("other_game", lambda p: setattr(p.items[1], "game_id", "game_beta"))
    variant("repeated_item", lambda p: setattr(p.items[1], "item_id", "item_sword"))
    variant("cursor_with_space", lambda p: setattr(p, "next_cursor", "cursor 2"))
    variant("cursor_2049", lambda p: setattr(p, "next_cursor", "c" * 2049))
    variant("name_with_tab", lambda p: setattr(p.items[0], "name", "Ember\tSword"))
    variant("colour_without_hash", lambda p: setattr(p.items[0], "background_color", "A0b1C2"))
    variant("slug_double_dash", lambda p: setattr(p.items[0], "slug", "ember--sword"))
    variant("slug_leading_digit", lambda p: setattr(p.items[0], "slug", "1ember"))
    variant("sale_list_equal", lambda p: setattr(p.items[1].price, "list_sparks_amount", 80))
    variant("list_without_sale", lambda p: p.items[1].price.ClearField("sale_ends_at"))
    variant("no_price", lambda p: p.items[0].ClearField("price"))
    variant("media_user_part", lambda p: setattr(p.items[0].media[0], "url", "https://user@cdn.test/x"))
    variant("media_expiry_no_offset", lambda p: setattr(p.items[0].media[0], "expires_at", "2030-01-01T00:00:00"))
    variant("bundle_quantities_70", lambda p: (setattr(p.bundles[0].contents[0], "quantity", 40),
                                               setattr(p.bundles[0].contents[1], "quantity", 30)))
    variant("bundle_name_leading_space", lambda p: setattr(p.bundles[0], "name", " Bundle"))
    variant("bundle_name_41", lambda p: setattr(p.bundles[0], "name", "B" * 41))
    variant("bundle_version", lambda p: setattr(p.bundles[0], "version", "v1"))
    variant("bundle_offer", lambda p: setattr(p.bundles[0].price, "offer_id", "offer_1"))
    variant("section_101_ids", lambda p: (p.sections[0].ClearField("item_ids"),
                                          p.sections[0].item_ids.extend(f"i{n}" for n in range(101))))
    variant("section_key_upper", lambda p: setattr(p.sections[0], "key", "Featured"))
    variant("items_51", lambda p: [p.items.add().CopyFrom(p.items[0]) or setattr(p.items[-1], "item_id", f"item_{n}")
                                   for n in range(49)])
    return pages


def png(width, height):
    rows = b"".join(b"\x00" + bytes(v for x in range(width) for v in (x * 4 % 256, y * 5 % 256, (x + y) % 256))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    png_path = os.path.join(folder, "picture.png")
    with open(png_path, "wb") as f:
        f.write(png(64, 48))
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["/usr/bin/convert", png_path, "-quality", "85", os.path.join(folder, "picture.jpg")], **quiet)
    subprocess.run(["cwebp", "-quiet", png_path, "-o", os.path.join(folder, "picture.webp")], **quiet)


def write_pages(proto_dir, folder, cdn):
    pb = load_store_module(proto_dir)
    os.makedirs(folder, exist_ok=True)
    pages = {"sound": sound_page(pb, cdn), "empty": pb.StorePage()}
    pages.update(broken_pages(pb, cdn))
    for name, page in pages.items():
        with open(os.path.join(folder, name + ".pb"), "wb") as f:
            f.write(page.SerializeToString())
    with open(os.path.join(folder, "not_protobuf.pb"), "wb") as f:
        f.write(b"\x0a\xff\xff\xff\xff\x0f")


def main():
    proto_dir, out = sys.argv[1], sys.argv[2]
    cdn = sys.argv[4] if len(sys.argv) > 4 else "https://cdn.test"
    write_pages(proto_dir, os.path.join(out, "pages"), cdn)
    write_pictures(os.path.join(out, "pictures"))


if __name__ == "__main__":
    main()
