#pragma once

// The command bodies, one function each, grouped by the files that hold them.

namespace vantor::ui::commands {

struct Call;

namespace bodies {

// program.cpp: connection, links, destinations, diagnostics, window and quit.
void connect(Call&);
void quit(Call&);
void quit_shown(Call&);
void set_theme(Call&);
void toggle_fullscreen(Call&);
void open_website(Call&);
void game_link(Call&);
void take_link(Call&);
void analytics(Call&);
void analytics_preference(Call&);
void report_error(Call&);
void open_diagnostics(Call&);
void export_diagnostics(Call&);

// reads.cpp: the catalogue reads.
void catalog(Call&);
void artwork(Call&);
void game_detail(Call&);
void remix(Call&);
void ideas(Call&);
void game_comments(Call&);
void game_updates(Call&);
void store_items(Call&);
void passport_artwork(Call&);

// library.cpp: library, mods and preferences.
void install(Call&);
void download(Call&);
void manage_library(Call&);
void move_library(Call&);
void mod(Call&);
void preferences(Call&);

// web_games.cpp: the web-game windows.
void play_web_game(Call&);
void stop_web_game(Call&);
void web_game_window(Call&);

// account.cpp: sign-in, the e-mail flows with their security check, and
// sign-out.
void sign_in(Call&);
void cancel_sign_in(Call&);
void sign_out(Call&);
void sign_out_everywhere(Call&);
void password_sign_in(Call&);
void sign_up(Call&);
void reset_password(Call&);

// social.cpp: the social actions.
void social(Call&);

// later.cpp: commands whose features come later; their arguments are read
// and the frame's fallback answers.
void idea(Call&);
void sparks(Call&);
void update(Call&);
void settings(Call&);
void passport(Call&);
void game_page(Call&);
void discovery(Call&);
void referrals(Call&);
void purchases(Call&);
void assistant(Call&);
void idea_board(Call&);
void front_page(Call&);
void onboarding(Call&);
void saved_games(Call&);
void owned_items(Call&);
void store_events(Call&);
void bundle_price(Call&);
void private_join(Call&);
void item_purchase(Call&);
void game_checkout(Call&);
void game_purchase(Call&);
void private_close(Call&);
void checkout_state(Call&);
void checkout_mount(Call&);
void checkout_close(Call&);
void assistant_turn(Call&);
void assistant_stop(Call&);
void private_install(Call&);
void purchase_message(Call&);
void checkout_browser(Call&);
void private_download(Call&);

}  // namespace bodies
}  // namespace vantor::ui::commands
