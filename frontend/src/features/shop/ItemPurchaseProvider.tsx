// Holds the one open purchase dialog of the item store and tells the shop
// pages when prices or owned items changed, and its owner when a purchase
// spent Sparks.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { ItemPurchaseDialog, type Product, type PurchaseClient } from "./ItemPurchaseDialog";
import { StoreContext, type BundleProduct, type OpenOptions, type StoreItem } from "./items";

interface Open {
  product: Product;
  buy: boolean;
  game: boolean;
  owned: boolean;
  key: number;
}

export function ItemPurchaseProvider({
  client,
  playerId,
  away = false,
  spending,
  onSparks,
  onGame,
  onPurchases,
  onBalanceChanged,
  reopen = null,
  onReopened,
  children,
}: {
  client: PurchaseClient;
  playerId: string | null;
  away?: boolean;
  spending: string;
  onSparks: (name: string, item: StoreItem | null) => void;
  onGame: (gameId: string) => void;
  onPurchases: () => void;
  onBalanceChanged?: () => void;
  reopen?: StoreItem | null;
  onReopened?: () => void;
  children?: ComponentChildren;
}) {
  const [open, setOpen] = useState<Open | null>(null);
  const [storeRevision, setStoreRevision] = useState(0);
  const [ownedRevision, setOwnedRevision] = useState(0);

  const openItem = (item: StoreItem, options: OpenOptions = {}) =>
    setOpen((now) => ({
      product: { kind: "item", item },
      buy: options.buy === true,
      game: options.game === true,
      owned: options.owned === true,
      key: (now?.key ?? 0) + 1,
    }));
  const openBundle = (product: BundleProduct, options: OpenOptions = {}) =>
    setOpen((now) => ({
      product: { kind: "bundle", product },
      buy: options.buy === true,
      game: false,
      owned: false,
      key: (now?.key ?? 0) + 1,
    }));

  useEffect(() => {
    if (!reopen) return;
    openItem(reopen, { game: true });
    onReopened?.();
  }, [reopen]);

  const product = open?.product ?? null;
  const gameId = product ? (product.kind === "item" ? product.item.gameId : product.product.gameId) : null;
  return (
    <StoreContext.Provider value={{ open: openItem, openBundle, storeRevision, ownedRevision, playerId }}>
      {children}
      {open && product && (
        <ItemPurchaseDialog
          key={open.key}
          client={client}
          product={product}
          playerId={playerId}
          away={away}
          spending={spending}
          buyAtOnce={open.buy}
          owned={open.owned}
          onClose={() => setOpen(null)}
          onGame={
            open.game && gameId
              ? () => {
                  setOpen(null);
                  onGame(gameId);
                }
              : undefined
          }
          onSparks={() => {
            setOpen(null);
            if (product.kind === "item") onSparks(product.item.name, product.item);
            else onSparks(product.product.bundle.name, null);
          }}
          onPurchases={() => {
            setOpen(null);
            onPurchases();
          }}
          onRefreshStore={() => {
            setOpen(null);
            setStoreRevision((now) => now + 1);
          }}
          onPricesChanged={() => setStoreRevision((now) => now + 1)}
          onPurchased={() => {
            setOwnedRevision((now) => now + 1);
            onBalanceChanged?.();
          }}
        />
      )}
    </StoreContext.Provider>
  );
}
