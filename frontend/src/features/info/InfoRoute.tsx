// The shell's pages "roadmap", "press" and "brand" (its filter "images" opens at the banners).

import type { ShellApi } from "../shell/api";
import { BrandPage, PressPage, RoadmapPage } from "./InfoPages";

export function InfoRoute({ shell }: { shell: ShellApi }) {
  const website = shell.website;
  const { page, filter } = shell.route;
  if (page === "press") {
    return (
      <PressPage
        onWebsite={website}
        onBrand={(images) => shell.navigate("brand", images ? { filter: "images" } : {})}
      />
    );
  }
  if (page === "brand") {
    return <BrandPage imagesOnly={filter === "images"} onWebsite={website} onPress={() => shell.navigate("press")} />;
  }
  return <RoadmapPage onWebsite={website} />;
}
