// The roadmap, the press page and the brand kit.

import { useEffect, useState } from "preact/hooks";
import { brandImage, ExternalLinkLabel } from "../../ui/primitives";
import { CopyPromptButton } from "../mods/dialogs";
import {
  boilerplate,
  brandColors,
  brandImages,
  brandKitSize,
  brandLogos,
  engineName,
  logoRules,
  pressEmail,
  pressFacts,
  pressLinkDestination,
  roadmapHeader,
  roadmapSections,
  typefaces,
} from "./content";
import { WebsiteButton } from "../../ui/website";
import "./info.css";

type Website = (destination: string | Record<string, unknown>) => void;

const previews = import.meta.glob<string>("../../assets/brand/previews/*.jpg", {
  eager: true,
  query: "?url",
  import: "default",
});

/** The page's own copy of a brand file, by its site path, or null. */
export function embeddedBrandImage(path: string): string | null {
  if (path.startsWith("/brand/previews/")) {
    return previews[`../../assets/brand/previews/${path.slice("/brand/previews/".length)}`] ?? null;
  }
  if (path === "/brand/vantor-games-logo-white.svg") return brandImage("vantor-games-logo-white") || null;
  if (path === "/brand/vantor-games-logo-black.svg") return brandImage("vantor-games-logo-black") || null;
  if (path === "/brand/vantor-games-mark.svg") return brandImage("vantor-mark") || null;
  return null;
}

const brandFile = (path: string) => ({ brandFile: { path: path.replace(/^\/brand\//, "") } });

function toTop() {
  document.body.scrollTop = 0;
  window.scrollTo?.(0, 0);
}

export function RoadmapPage({ onWebsite }: { onWebsite: Website }) {
  useEffect(toTop, []);
  let number = 0;
  return (
    <article class="page info-page roadmap-page" data-page="roadmap">
      <header class="info-hero">
        <h1>{roadmapHeader.title}</h1>
        <p class="info-lead">{roadmapHeader.lead}</p>
        <nav class="roadmap-segments" aria-label="Roadmap sections">
          {roadmapSections.map((section) => (
            <button
              key={section.id}
              type="button"
              onClick={() =>
                document.getElementById(`roadmap-${section.id}`)?.scrollIntoView({ behavior: "smooth", block: "start" })
              }
            >
              <span class={section.status === "Planned" ? "roadmap-dot" : "roadmap-dot live"} aria-hidden="true" />
              {section.title}
            </button>
          ))}
        </nav>
      </header>
      {roadmapSections.map((section) => {
        const live = section.status !== "Planned";
        return (
          <section
            key={section.id}
            id={`roadmap-${section.id}`}
            class="info-section"
            aria-labelledby={`roadmap-${section.id}-title`}
          >
            <span class={live ? "info-pill live" : "info-pill"}>{section.label}</span>
            <h2 id={`roadmap-${section.id}-title`}>{section.title}</h2>
            <p class="info-body">{section.description}</p>
            <ol class="roadmap-steps">
              {section.items.map((item) => {
                number += 1;
                return (
                  <li key={item.title} class="info-card" data-shape={item.shape}>
                    <span class="roadmap-number">{String(number).padStart(2, "0")}</span>
                    <span class={live ? "roadmap-status live" : "roadmap-status"}>{section.status}</span>
                    <h3>{item.title}</h3>
                    <p>{item.description}</p>
                    <ul class="roadmap-points">
                      {item.points.map((point) => (
                        <li key={point}>{point}</li>
                      ))}
                    </ul>
                    {item.shape === "engine" && (
                      <WebsiteButton plain className="text-link" onPress={() => onWebsite("vantor_engine")}>
                        <ExternalLinkLabel>{engineName}</ExternalLinkLabel>
                      </WebsiteButton>
                    )}
                  </li>
                );
              })}
            </ol>
          </section>
        );
      })}
      <footer class="info-footer">
        <p>
          These are our priorities, not promised release dates. Now means active work. Planned features are not
          available yet.
        </p>
        <WebsiteButton plain className="text-link" onPress={() => onWebsite("developers")}>
          <ExternalLinkLabel>Publishing a game? See the developer page</ExternalLinkLabel>
        </WebsiteButton>
      </footer>
    </article>
  );
}

export function PressPage({ onWebsite, onBrand }: { onWebsite: Website; onBrand: (imagesOnly: boolean) => void }) {
  useEffect(toTop, []);
  const share = embeddedBrandImage("/brand/previews/vantor-games-share-image.jpg") ?? "";
  return (
    <article class="page info-page press-page" data-page="press">
      <header class="info-hero">
        <h1>Press</h1>
        <p class="info-lead">News, facts and assets for writing about Vantor Games.</p>
        <WebsiteButton tone="primary" onPress={() => onWebsite("press_email")}>
          <ExternalLinkLabel>Email {pressEmail}</ExternalLinkLabel>
        </WebsiteButton>
        <img class="press-featured" src={share} width={1200} height={630} alt="Vantor Games" />
      </header>
      <section class="info-section" aria-labelledby="press-about-title">
        <h2 id="press-about-title">About Vantor Games.</h2>
        <div class="info-card">
          <p class="press-label">Boilerplate</p>
          <blockquote class="press-quote">{boilerplate}</blockquote>
          <CopyPromptButton prompt={boilerplate} label="Copy text" />
        </div>
        <dl class="info-card press-facts">
          {pressFacts.map((fact) => {
            const destination = pressLinkDestination(fact.link);
            return (
              <div key={fact.label}>
                <dt>{fact.label}</dt>
                <dd>
                  {destination ? (
                    <WebsiteButton plain className="text-link" onPress={() => onWebsite(destination)}>
                      <ExternalLinkLabel>{fact.value}</ExternalLinkLabel>
                    </WebsiteButton>
                  ) : (
                    fact.value
                  )}
                </dd>
              </div>
            );
          })}
        </dl>
      </section>
      <section class="info-section" aria-labelledby="press-assets-title">
        <h2 id="press-assets-title">Logos and images.</h2>
        <p class="info-body">The logo, colors, banners and share images, ready to use.</p>
        <div class="brand-grid">
          <div class="info-card press-asset">
            <div class="press-tile on-dark">
              <img src={brandImage("vantor-games-logo-white")} alt="Vantor Games white wordmark" />
            </div>
            <h3>Brand kit</h3>
            <p>Wordmarks, the sun, colors, type and how to use them.</p>
            <div class="row">
              <button type="button" class="text-link" onClick={() => onBrand(false)}>
                See the brand kit
              </button>
              <WebsiteButton plain className="text-link" onPress={() => onWebsite("brand_kit")}>
                <ExternalLinkLabel>Download brand kit</ExternalLinkLabel>
              </WebsiteButton>
            </div>
          </div>
          <div class="info-card press-asset">
            <img class="press-tile" src={share} alt="Vantor Games share image" />
            <h3>Banners and share images</h3>
            <p>Sized for each profile and for link previews. All in the zip, {brandKitSize}.</p>
            <div class="row">
              <button type="button" class="text-link" onClick={() => onBrand(true)}>
                See all images
              </button>
              <WebsiteButton plain className="text-link" onPress={() => onWebsite("share_image")}>
                <ExternalLinkLabel>Download share image</ExternalLinkLabel>
              </WebsiteButton>
            </div>
          </div>
        </div>
      </section>
    </article>
  );
}

export function BrandColorCard({ name, hex, use }: { name: string; hex: string; use: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <button
      type="button"
      class="info-card brand-color"
      onClick={() =>
        navigator.clipboard?.writeText(hex).then(
          () => setCopied(true),
          () => {},
        )
      }
    >
      <span class="brand-swatch" style={{ background: hex }} aria-hidden="true" />
      <strong>{name}</strong>
      <span class="mono">{hex}</span>
      <span>{use}</span>
      <span aria-live="polite" class="subtle">
        {copied ? "Copied" : "Copy hex"}
      </span>
    </button>
  );
}

export function BrandPage({
  imagesOnly,
  onWebsite,
  onPress,
}: {
  imagesOnly: boolean;
  onWebsite: Website;
  onPress: () => void;
}) {
  useEffect(() => {
    if (imagesOnly) document.getElementById("brand-images")?.scrollIntoView({ block: "start" });
    else toTop();
  }, [imagesOnly]);
  return (
    <article class="page info-page brand-page" data-page="brand">
      <header class="info-hero">
        <h1>Brand kit</h1>
        <p class="info-lead">Logos, banners and images for Vantor Games.</p>
        <div class="row">
          <WebsiteButton tone="primary" onPress={() => onWebsite("brand_kit")}>
            <ExternalLinkLabel>Download everything</ExternalLinkLabel>
          </WebsiteButton>
          <span class="brand-size">ZIP, {brandKitSize}</span>
        </div>
      </header>
      <section class="info-section" aria-labelledby="brand-logo-title">
        <h2 id="brand-logo-title">Logo.</h2>
        <p class="info-body">
          The sun and the Vantor Games wordmark. Use the white wordmark on dark backgrounds and the black one on light.
        </p>
        <div class="brand-grid">
          {brandLogos.map((logo) => {
            const tone = logo.tone === "dark" ? " on-dark" : logo.tone === "light" ? " on-light" : "";
            return (
              <div key={logo.title} class="info-card">
                <div class={`press-tile brand-logo${tone}`}>
                  <img
                    class={logo.title === "Sun" ? "brand-sun" : undefined}
                    src={embeddedBrandImage(logo.preview) ?? ""}
                    alt={`Vantor Games ${logo.title.toLowerCase()}`}
                  />
                </div>
                <h3>{logo.title}</h3>
                <p>{logo.text}</p>
                <div class="row">
                  {logo.files.map((file) => (
                    <WebsiteButton
                      plain
                      key={file.path}
                      className="text-link"
                      onPress={() => onWebsite(brandFile(file.path))}
                    >
                      <ExternalLinkLabel>{file.label}</ExternalLinkLabel>
                    </WebsiteButton>
                  ))}
                </div>
              </div>
            );
          })}
        </div>
      </section>
      <section class="info-section" aria-labelledby="brand-colors-title">
        <h2 id="brand-colors-title">Colors.</h2>
        <p class="info-body">Black and white first. Color comes from the games. Click a color to copy it.</p>
        <div class="brand-grid">
          {brandColors.map((color) => (
            <BrandColorCard key={color.hex} {...color} />
          ))}
        </div>
      </section>
      <section class="info-section" aria-labelledby="brand-type-title">
        <h2 id="brand-type-title">Typography.</h2>
        <p class="info-body">One family: Geist. Big, bold and tight for headlines; regular for reading.</p>
        <div class="brand-grid">
          {typefaces.map((face) => (
            <div key={face.name} class="info-card">
              <span class={`brand-type ${face.variant}`.trim()} aria-hidden="true">
                Aa
              </span>
              <h3>{face.name}</h3>
              <p>{face.text}</p>
              <WebsiteButton plain className="text-link" onPress={() => onWebsite("geist")}>
                <ExternalLinkLabel>Get {face.name}</ExternalLinkLabel>
              </WebsiteButton>
            </div>
          ))}
        </div>
      </section>
      <section id="brand-images" class="info-section" aria-labelledby="brand-images-title">
        <h2 id="brand-images-title">Banners and share images.</h2>
        <p class="info-body">Sized for each profile and for link previews.</p>
        <div class="brand-grid">
          {brandImages.map((image) => (
            <div key={image.kind} class="info-card">
              <img
                class="press-tile brand-image"
                loading="lazy"
                src={embeddedBrandImage(`/brand/previews/${image.file}`) ?? ""}
                alt={`${image.title}, Vantor Games`}
              />
              <h3>{image.title}</h3>
              <span class="brand-size">
                {image.width} × {image.height} JPG
              </span>
              <WebsiteButton
                plain
                className="text-link"
                onPress={() => onWebsite(brandFile(`/brand/${image.folder}/${image.file}`))}
              >
                <ExternalLinkLabel>Download</ExternalLinkLabel>
              </WebsiteButton>
            </div>
          ))}
        </div>
      </section>
      <section class="info-section" aria-labelledby="brand-usage-title">
        <h2 id="brand-usage-title">Using the logo.</h2>
        <ol class="brand-grid roadmap-steps">
          {logoRules.map(([title, text]) => (
            <li key={title} class="info-card">
              <h3>{title}</h3>
              <p>{text}</p>
            </li>
          ))}
        </ol>
      </section>
      <section class="info-section" aria-labelledby="brand-press-title">
        <h2 id="brand-press-title">Press.</h2>
        <p class="info-body">
          For press, write to{" "}
          <WebsiteButton plain className="text-link" onPress={() => onWebsite("press_email")}>
            <ExternalLinkLabel>{pressEmail}</ExternalLinkLabel>
          </WebsiteButton>
          .
        </p>
        <div class="row">
          <button type="button" class="text-link" onClick={onPress}>
            Press page
          </button>
          <WebsiteButton plain className="text-link" onPress={() => onWebsite("engine_brand")}>
            <ExternalLinkLabel>{engineName} brand kit</ExternalLinkLabel>
          </WebsiteButton>
        </div>
      </section>
    </article>
  );
}
