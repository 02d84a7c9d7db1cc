<?php
// Front page.
namespace App;

use App\Models\User;

/* Lists users. */
function listUsers(array $users): string
{
    $out = '';
    foreach ($users as $user) {
        $out .= "user: $user\n";
    }
    # hash comment
    return $out ?: null;
}

echo listUsers(['a', 'b']);
